// A platform with nothing behind its ports: reads give 0xFF, the tick counter moves
// one tick every read. It counts every access, so a test can show that a call never
// reached the machine.
#pragma once

#include <array>
#include <cstdint>

#include "platform/platform.h"

namespace fpdrv::testing {

class CountingPlatform : public Platform {
 public:
  std::uint8_t in8(std::uint16_t) override {
    ++accesses;
    return 0xFF;
  }
  void out8(std::uint16_t, std::uint8_t) override { ++accesses; }
  void disable_interrupts() override { ++accesses; }
  void enable_interrupts() override { ++accesses; }
  InterruptHandler get_vector(std::uint8_t vector) override {
    ++accesses;
    return vectors[vector];
  }
  void set_vector(std::uint8_t vector, InterruptHandler handler) override {
    ++accesses;
    vectors[vector] = handler;
  }
  std::uint32_t bios_ticks() override {
    ++accesses;
    return ticks++;
  }

  int accesses = 0;
  std::uint32_t ticks = 0;
  std::array<InterruptHandler, 256> vectors{};
};

}  // namespace fpdrv::testing
