// HostArgs over one call's evaluated arguments: what the host runtime offers a host
// function while it runs.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "codec/host_values.h"
#include "console/script/value.h"
#include "driver/host/host_args.h"

namespace fpdrv::console {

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
