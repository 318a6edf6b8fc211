// A Platform that records every call in order and answers reads from programmed values,
// for register-level tests of code that drives the machine through the Platform.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <iosfwd>
#include <map>
#include <vector>

#include "platform/platform.h"

namespace fpdrv::testing {

class RecordingPlatform final : public Platform {
 public:
  enum class CallKind : std::uint8_t {
    in8,
    out8,
    disable_interrupts,
    enable_interrupts,
    get_vector,
    set_vector,
    bios_ticks,
  };

  // One recorded call. `address` is the port or the vector number; `value` the byte read
  // or written; `handler` the vector read or installed; `ticks` the tick count answered.
  struct Call {
    CallKind kind = CallKind::in8;
    std::uint16_t address = 0;
    std::uint8_t value = 0;
    InterruptHandler handler{};
    std::uint32_t ticks = 0;

    friend bool operator==(const Call&, const Call&) = default;
  };

  // Builders for expected calls.
  static Call in(std::uint16_t port, std::uint8_t value) { return {CallKind::in8, port, value}; }
  static Call out(std::uint16_t port, std::uint8_t value) { return {CallKind::out8, port, value}; }
  static Call cli() { return {CallKind::disable_interrupts}; }
  static Call sti() { return {CallKind::enable_interrupts}; }
  static Call get_vector_call(std::uint8_t vector, InterruptHandler handler) {
    return {CallKind::get_vector, vector, 0, handler};
  }
  static Call set_vector_call(std::uint8_t vector, InterruptHandler handler) {
    return {CallKind::set_vector, vector, 0, handler};
  }
  static Call ticks_call(std::uint32_t ticks) { return {CallKind::bios_ticks, 0, 0, {}, ticks}; }

  // Every read of `port` answers `value` (0x00 for ports never programmed) ...
  void set_port_value(std::uint16_t port, std::uint8_t value) { port_values_[port] = value; }
  // ... except that these answer first, one per read, in order.
  void queue_port_values(std::uint16_t port, std::initializer_list<std::uint8_t> values);

  // bios_ticks answers first, first + step, first + 2 * step ..., wrapping at a day.
  void set_ticks(std::uint32_t first, std::uint32_t step = 0);

  // The vector table that get_vector reads and set_vector changes (not recorded).
  void preset_vector(std::uint8_t vector, InterruptHandler handler) { vectors_[vector] = handler; }
  InterruptHandler vector(std::uint8_t vector) const;
  bool interrupts_enabled() const { return interrupts_enabled_; }

  const std::vector<Call>& calls() const { return calls_; }
  // Only the in8 and out8 calls.
  std::vector<Call> port_calls() const;
  void clear_calls() { calls_.clear(); }

  // Platform
  std::uint8_t in8(std::uint16_t port) override;
  void out8(std::uint16_t port, std::uint8_t value) override;
  void disable_interrupts() override;
  void enable_interrupts() override;
  InterruptHandler get_vector(std::uint8_t vector) override;
  void set_vector(std::uint8_t vector, InterruptHandler handler) override;
  std::uint32_t bios_ticks() override;

 private:
  std::vector<Call> calls_;
  std::map<std::uint16_t, std::uint8_t> port_values_;
  std::map<std::uint16_t, std::deque<std::uint8_t>> queued_values_;
  std::map<std::uint8_t, InterruptHandler> vectors_;
  std::uint32_t next_ticks_ = 0;
  std::uint32_t tick_step_ = 0;
  bool interrupts_enabled_ = true;
};

// Readable calls in test failure messages, e.g. "out8(0x3FB, 0x80)".
std::ostream& operator<<(std::ostream& os, const RecordingPlatform::Call& call);

}  // namespace fpdrv::testing
