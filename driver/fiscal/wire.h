// Small helpers for building printer commands in fixed buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace fpdrv {

// A command under construction in a fixed buffer; appends past the end are dropped and
// remembered, so a caller can check that everything fitted.
class CommandBuilder {
 public:
  explicit CommandBuilder(std::span<std::uint8_t> buffer) : buffer_(buffer) {}

  CommandBuilder& byte(std::uint8_t value) {
    if (size_ < buffer_.size()) {
      buffer_[size_++] = value;
    } else {
      overflowed_ = true;
    }
    return *this;
  }
  // A signed 32-bit number in two's complement, least significant byte first.
  CommandBuilder& int32(std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) byte(static_cast<std::uint8_t>(bits >> shift));
    return *this;
  }
  // The text up to its terminator.
  CommandBuilder& text(const char* value) {
    for (; *value != '\0'; ++value) byte(static_cast<std::uint8_t>(*value));
    return *this;
  }
  // Exactly width bytes: the text, cut or filled with fill.
  CommandBuilder& field(const char* value, std::size_t width, char fill = ' ') {
    std::size_t i = 0;
    for (; i < width && value[i] != '\0'; ++i) byte(static_cast<std::uint8_t>(value[i]));
    for (; i < width; ++i) byte(static_cast<std::uint8_t>(fill));
    return *this;
  }

  const std::uint8_t* data() const { return buffer_.data(); }
  std::uint16_t size() const { return static_cast<std::uint16_t>(size_); }
  bool overflowed() const { return overflowed_; }

 private:
  std::span<std::uint8_t> buffer_;
  std::size_t size_ = 0;
  bool overflowed_ = false;
};

}  // namespace fpdrv
