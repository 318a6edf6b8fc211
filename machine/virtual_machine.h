// The whole setup without hardware: an emulated PC, the serial line on one of its COM
// ports, the virtual printer at the far end, and a driver on the PC. Every byte that
// completes on the line is recorded with its direction and time; the record keeps the
// newest bytes only, so a machine that runs for days holds a bounded history.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "emu/serial_line.h"
#include "machine/machine.h"
#include "printer/virtual_printer.h"

namespace fpdrv::machine {

// Final, so a caller holding the VirtualMachine itself calls it without dispatch.
class VirtualMachine final : public Machine {
 public:
  // wire_kept: bytes kept in the wire record, at least that many of the newest and fewer
  // than twice as many (its ring is sized here, once).
  explicit VirtualMachine(int com_port = 1, std::size_t wire_kept = kWireKept)
      : line(pc.clock()), printer(pc.clock(), line.peer_port()), wire_(wire_kept) {
    line.attach_uart(pc.uart(com_port));
    line.attach_peer(printer);
    line.set_monitor(&VirtualMachine::record_wire, this);
    line.set_event_monitor(&Machine::line_event_callback, static_cast<Machine*>(this));
  }
  VirtualMachine(const VirtualMachine&) = delete;
  VirtualMachine& operator=(const VirtualMachine&) = delete;

  // The bytes recorded since the last clear_wire(), oldest first, as far as kept.
  const WireRecord& wire() const { return wire_; }
  void clear_wire() { wire_.clear(); }
  // Bytes dropped from the front of the record so far (cleared ones not counted).
  std::uint64_t wire_forgotten() const { return wire_.forgotten(); }
  // The bytes that went one way, in order.
  std::vector<std::uint8_t> bytes(emu::LineDirection direction) const {
    std::vector<std::uint8_t> out;
    for (const WireByte& w : wire_) {
      if (w.direction == direction) out.push_back(w.byte);
    }
    return out;
  }
  std::vector<std::uint8_t> sent_by_pc() const { return bytes(emu::LineDirection::to_peer); }
  std::vector<std::uint8_t> sent_by_printer() const { return bytes(emu::LineDirection::from_peer); }
  // Called for every byte as it completes (after it is recorded).
  void set_wire_listener(std::function<void(const WireByte&)> listener) override {
    listener_ = std::move(listener);
  }
  void set_lost_listener(std::function<void(const std::string&)>) override {}
  void set_regained_listener(std::function<void()>) override {}
  std::string lost_device() const override { return {}; }
  void catch_up() override {}
  LineTiming line_timing() const override { return {printer.line_format().byte_time()}; }
  VirtualMachine* virtual_machine() override { return this; }
  ModemLines modem_lines() const override { return {line.cts(), line.dsr()}; }

  emu::SerialLine line;
  printer::VirtualPrinter printer;

 private:
  // The line's monitor: a plain callback, as it runs for every byte.
  static void record_wire(void* machine, emu::LineDirection direction, std::uint8_t byte,
                          emu::Nanos at) {
    auto& self = *static_cast<VirtualMachine*>(machine);
    self.wire_.record(direction, byte, at);
    // Passing the byte on is out of line, so a machine nobody records or listens to
    // records a byte in a few instructions, saving no registers.
    if (self.recording() || self.listener_) [[unlikely]] {
      self.pass_on(direction, byte, at);
    }
  }
  void pass_on(emu::LineDirection direction, std::uint8_t byte, emu::Nanos at);
  emu::LineFormat recorded_format() const override { return printer.line_format(); }
  std::string recorded_source() const override { return "virtual printer"; }

  WireRecord wire_;
  std::function<void(const WireByte&)> listener_;
};

}  // namespace fpdrv::machine
