/*
 * Plays a machine whose inputs are set beforehand and appends an entry to calls_ for each Platform
 * call, in the order made, so a test can compare that list with one it builds itself. Port reads
 * come from a queue first and a fixed value after it, vectors from a map, ticks from a counter
 * that steps after each read. A port write is recorded but changes no later read, while set_vector
 * does change what get_vector answers. Entries print as text for failure messages.
 */
#include "tests/support/recording_platform.h"

#include <iomanip>
#include <ostream>

#include "platform/pc_ports.h"

namespace fpdrv::testing {

void RecordingPlatform::queue_port_values(std::uint16_t port,
                                          std::initializer_list<std::uint8_t> values) {
  auto& queue = queued_values_[port];
  queue.insert(queue.end(), values.begin(), values.end());
}

void RecordingPlatform::set_ticks(std::uint32_t first, std::uint32_t step) {
  // Both are kept below a day, so their sum in bios_ticks cannot overflow before it is wrapped.
  next_ticks_ = first % pc::kBiosTicksPerDay;
  tick_step_ = step % pc::kBiosTicksPerDay;
}

InterruptHandler RecordingPlatform::vector(std::uint8_t vector) const {
  // Looked up with find, so asking for an unset vector adds no entry to the map and gives an empty
  // handler.
  auto it = vectors_.find(vector);
  return it == vectors_.end() ? InterruptHandler{} : it->second;
}

std::vector<RecordingPlatform::Call> RecordingPlatform::port_calls() const {
  std::vector<Call> ports;
  for (const Call& call : calls_) {
    if (call.kind == CallKind::in8 || call.kind == CallKind::out8) ports.push_back(call);
  }
  return ports;
}

std::uint8_t RecordingPlatform::in8(std::uint16_t port) {
  std::uint8_t value = 0;
  auto queued = queued_values_.find(port);
  // A drained queue stays in the map, hence the test for empty. With 0x60 set and 0x00, 0x01
  // queued, reads give 0x00, 0x01, then 0x60 from there on.
  if (queued != queued_values_.end() && !queued->second.empty()) {
    value = queued->second.front();
    queued->second.pop_front();
  } else if (auto it = port_values_.find(port); it != port_values_.end()) {
    value = it->second;
  }
  calls_.push_back(in(port, value));
  return value;
}

void RecordingPlatform::out8(std::uint16_t port, std::uint8_t value) {
  calls_.push_back(out(port, value));
}

void RecordingPlatform::disable_interrupts() {
  interrupts_enabled_ = false;
  calls_.push_back(cli());
}

void RecordingPlatform::enable_interrupts() {
  interrupts_enabled_ = true;
  calls_.push_back(sti());
}

InterruptHandler RecordingPlatform::get_vector(std::uint8_t number) {
  const InterruptHandler handler = vector(number);
  calls_.push_back(get_vector_call(number, handler));
  return handler;
}

void RecordingPlatform::set_vector(std::uint8_t number, InterruptHandler handler) {
  vectors_[number] = handler;
  calls_.push_back(set_vector_call(number, handler));
}

std::uint32_t RecordingPlatform::bios_ticks() {
  const std::uint32_t ticks = next_ticks_;
  next_ticks_ = (next_ticks_ + tick_step_) % pc::kBiosTicksPerDay;
  calls_.push_back(ticks_call(ticks));
  return ticks;
}

std::ostream& operator<<(std::ostream& os, const RecordingPlatform::Call& call) {
  using Kind = RecordingPlatform::CallKind;
  // Saved because hex and uppercase would otherwise stick to the caller's stream.
  const auto flags = os.flags();
  os << std::hex << std::uppercase << std::setfill('0');
  const auto address = static_cast<unsigned>(call.address);
  // Widened because a std::uint8_t would print as a character.
  const auto value = static_cast<unsigned>(call.value);
  switch (call.kind) {
    case Kind::in8:
      os << "in8(0x" << std::setw(3) << address << ") -> 0x" << std::setw(2) << value;
      break;
    case Kind::out8:
      os << "out8(0x" << std::setw(3) << address << ", 0x" << std::setw(2) << value << ")";
      break;
    case Kind::disable_interrupts:
      os << "cli";
      break;
    case Kind::enable_interrupts:
      os << "sti";
      break;
    case Kind::get_vector:
    case Kind::set_vector:
      os << (call.kind == Kind::get_vector ? "get_vector(0x" : "set_vector(0x") << std::setw(2)
         << address << ", " << reinterpret_cast<const void*>(call.handler.function) << "/"
         << call.handler.context << ")";
      break;
    case Kind::bios_ticks:
      os << "bios_ticks -> " << std::dec << call.ticks;
      break;
  }
  os.flags(flags);
  return os;
}

}  // namespace fpdrv::testing
