// The whole setup without hardware: an emulated PC, the serial line on one of its COM
// ports, the virtual printer at the far end, and a driver on the PC. Every byte that
// completes on the line is recorded with its direction and time.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "driver/link/driver.h"
#include "emu/emulated_pc.h"
#include "emu/serial_line.h"
#include "printer/virtual_printer.h"

namespace fpdrv::machine {

struct WireByte {
  emu::LineDirection direction;
  std::uint8_t byte;
  emu::Nanos at;
};

class VirtualMachine {
 public:
  explicit VirtualMachine(int com_port = 1)
      : line(pc.clock()), printer(pc.clock(), line.peer_port()), driver(pc) {
    line.attach_uart(pc.uart(com_port));
    line.attach_peer(printer);
    line.set_monitor([this](emu::LineDirection direction, std::uint8_t byte, emu::Nanos at) {
      wire_.push_back({direction, byte, at});
      if (listener_) listener_(wire_.back());
    });
  }
  VirtualMachine(const VirtualMachine&) = delete;
  VirtualMachine& operator=(const VirtualMachine&) = delete;

  const std::vector<WireByte>& wire() const { return wire_; }
  void clear_wire() { wire_.clear(); }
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
  void set_wire_listener(std::function<void(const WireByte&)> listener) {
    listener_ = std::move(listener);
  }

  emu::EmulatedPc pc;
  emu::SerialLine line;
  printer::VirtualPrinter printer;
  Driver driver;

 private:
  std::vector<WireByte> wire_;
  std::function<void(const WireByte&)> listener_;
};

}  // namespace fpdrv::machine
