// HostArgs over one call's evaluated arguments: what the host runtime offers a host
// function while it runs.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "console/value.h"
#include "driver/host/host_args.h"

namespace fpdrv::console {

// Kind bit reported for a logical value. The driver tests only KIND_TEXT, KIND_NUMBER
// and KIND_BY_REF; the host runtime flags logicals with this bit. NIL has no kind bit.
inline constexpr std::uint16_t KIND_LOGICAL = 0x04;

// Number conversion of the host runtime: truncate toward zero (NaN gives 0), saturate
// at the limits of a 64-bit integer, then keep the low 16 or 32 bits as two's
// complement, so 65541 gives 5, 32768 gives -32768 and -1.9 gives -1.
std::int64_t truncate_number(double number);
std::int16_t number_to_int16(double number);
std::int32_t number_to_int32(double number);

// One argument of a call: a value, or a variable passed by reference (@name).
struct CallArgument {
  Value value;                // the value passed by value
  Value* variable = nullptr;  // the variable passed by reference, when not null

  const Value& current() const { return variable != nullptr ? *variable : value; }
};

class HostCallArgs final : public fpdrv::HostArgs {
 public:
  explicit HostCallArgs(std::vector<CallArgument> arguments);

  std::int16_t arg_count() override;
  std::uint16_t arg_kind(std::int16_t n) override;
  const char* arg_text(std::int16_t n) override;
  std::int16_t arg_int16(std::int16_t n) override;
  std::int32_t arg_int32(std::int16_t n) override;

  void return_number(std::int16_t value) override;
  void store_int16(std::int16_t value, std::int16_t n) override;
  void store_int32(std::int32_t value, std::int16_t n) override;
  void store_text(const char* text, std::int16_t n) override;

  // The function's result: the number it returned, or NIL when it returned none.
  Value result() const;

 private:
  const CallArgument* argument(std::int16_t n) const;
  Value* by_reference(std::int16_t n);

  std::vector<CallArgument> arguments_;
  std::optional<std::int16_t> returned_;
};

}  // namespace fpdrv::console
