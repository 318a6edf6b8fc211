// Text buffers for bound tests: usable bytes followed by guard bytes that must stay
// intact whatever an operation is given.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <span>
#include <string>

namespace fpdrv::testing {

inline constexpr char kCanary = '\x5A';
inline constexpr std::size_t kGuard = 8;

// A buffer of a capacity chosen at run time, for tables of cases.
struct Buffer {
  std::string bytes;
  std::size_t capacity;

  explicit Buffer(std::size_t cap, const std::string& initial = "")
      : bytes(cap + kGuard, kCanary), capacity(cap) {
    std::memcpy(bytes.data(), initial.c_str(), std::min(initial.size() + 1, cap));
  }
  std::span<char> span() { return {bytes.data(), capacity}; }
  char* data() { return bytes.data(); }
  std::string text() const { return std::string(bytes.data(), strnlen(bytes.data(), capacity)); }
  bool guard_intact() const {
    return std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(capacity), bytes.end(),
                       [](char c) { return c == kCanary; });
  }
};

// The same with the capacity fixed at compile time.
template <std::size_t Capacity>
struct GuardedBuffer : Buffer {
  explicit GuardedBuffer(const std::string& initial = "") : Buffer(Capacity, initial) {}
};

}  // namespace fpdrv::testing
