// What the host runtime offers a host function while it runs: its arguments, its
// result and the by-reference variables. Arguments are numbered from 1.
#pragma once

#include <cstdint>

namespace fpdrv {

// Kind flags of an argument; a host may set further bits for other kinds of value.
inline constexpr std::uint16_t KIND_TEXT = 0x01;
inline constexpr std::uint16_t KIND_NUMBER = 0x02;
inline constexpr std::uint16_t KIND_BY_REF = 0x20;
// The bit the hosts report for a logical value: the driver takes none, but names it when
// it says why a call was refused. NIL has no kind bit.
inline constexpr std::uint16_t KIND_LOGICAL = 0x04;

class HostArgs {
 public:
  virtual std::int16_t arg_count() = 0;
  virtual std::uint16_t arg_kind(std::int16_t n) = 0;
  // Code page 852, NUL-terminated; valid until the next HostArgs call.
  virtual const char* arg_text(std::int16_t n) = 0;
  virtual std::int16_t arg_int16(std::int16_t n) = 0;
  virtual std::int32_t arg_int32(std::int16_t n) = 0;

  virtual void return_number(std::int16_t value) = 0;
  virtual void store_int16(std::int16_t value, std::int16_t n) = 0;
  virtual void store_int32(std::int32_t value, std::int16_t n) = 0;
  virtual void store_text(const char* text, std::int16_t n) = 0;

 protected:
  HostArgs() = default;
  HostArgs(const HostArgs&) = default;
  HostArgs& operator=(const HostArgs&) = default;
  ~HostArgs() = default;
};

}  // namespace fpdrv
