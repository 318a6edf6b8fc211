// HostArgs over the values of one fpdrv_call: what the library, as a host runtime,
// offers a host function while it runs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "driver/host/host_args.h"
#include "fpdrv/fpdrv.h"

namespace fpdrv::api {

class ValueArgs final : public fpdrv::HostArgs {
 public:
  // Takes the values of a call: checks their kinds and converts their texts to code page
  // 852. On a problem nothing is kept, detail says what is wrong and the status why.
  fpdrv_status bind(fpdrv_value* values, std::size_t count, fpdrv_text_encoding encoding,
                    std::string& detail);

  std::int16_t arg_count() override;
  std::uint16_t arg_kind(std::int16_t n) override;
  const char* arg_text(std::int16_t n) override;
  std::int16_t arg_int16(std::int16_t n) override;
  std::int32_t arg_int32(std::int16_t n) override;

  void return_number(std::int16_t value) override;
  void store_int16(std::int16_t value, std::int16_t n) override;
  void store_int32(std::int32_t value, std::int16_t n) override;
  void store_text(const char* text, std::int16_t n) override;

  // What the function returned (every host function returns a number).
  std::int16_t result() const { return result_; }

 private:
  fpdrv_value* value(std::int16_t n) const;
  fpdrv_value* by_reference(std::int16_t n) const;

  fpdrv_value* values_ = nullptr;
  std::int16_t count_ = 0;
  fpdrv_text_encoding encoding_ = FPDRV_TEXT_UTF8;
  std::int16_t result_ = 0;
  // Kept from call to call so that their capacity is reused. One slot for every argument
  // a call may have, so that no slot ever moves: an output text handed back stays where
  // it is until the next call has read it (passed back in, it may be an input of a call
  // with more arguments).
  template <typename T>
  using PerArgument = std::array<T, FPDRV_MAX_ARGUMENTS>;
  PerArgument<std::string> inputs_;         // the code page 852 text of each text argument
  PerArgument<std::string> outputs_;        // the output texts handed back, by argument
  PerArgument<std::string> outputs_cp852_;  // the same, as the driver gave them
};

}  // namespace fpdrv::api
