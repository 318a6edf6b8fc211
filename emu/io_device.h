// A device on the emulated PC's I/O bus, decoding a few ports from its base address.
#pragma once

#include <cstdint>

namespace fpdrv::emu {

// A register read and whether it changed the device (clearing a flag, taking a byte).
// Reads without side effects may be repeated by a polling loop; the PC uses that to skip
// idle time.
struct RegisterRead {
  std::uint8_t value = 0;
  bool side_effect = false;
};

class IoDevice {
 public:
  virtual RegisterRead read(std::uint16_t offset) = 0;
  virtual void write(std::uint16_t offset, std::uint8_t value) = 0;

 protected:
  ~IoDevice() = default;
};

}  // namespace fpdrv::emu
