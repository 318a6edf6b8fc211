// A session of the C interface for tests, closed at the end, with a few helpers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fpdrv/fpdrv.h"

namespace fpdrv::testing {

// The virtual printer with its clock at 2025-01-25 14:30.
inline fpdrv_options test_options(fpdrv_text_encoding encoding = FPDRV_TEXT_UTF8) {
  fpdrv_options options;
  fpdrv_options_init(&options);
  options.text_encoding = encoding;
  options.set_printer_clock = 1;
  options.printer_clock = {2025, 1, 25, 14, 30};
  return options;
}

class ApiSession {
 public:
  explicit ApiSession(const fpdrv_options& options = test_options()) {
    EXPECT_EQ(fpdrv_open_virtual(&handle, &options), FPDRV_OK);
  }
  ~ApiSession() {
    if (handle != nullptr) fpdrv_close(handle);
  }
  ApiSession(const ApiSession&) = delete;
  ApiSession& operator=(const ApiSession&) = delete;

  // The function's result; a failed call is a test failure.
  int call(const char* name, std::vector<fpdrv_value> args = {}) {
    int result = 99;
    const fpdrv_status status = fpdrv_call(handle, name, args.data(), args.size(), &result);
    EXPECT_EQ(status, FPDRV_OK) << name << ": " << fpdrv_last_detail(handle);
    last_args = std::move(args);
    return result;
  }
  int start() {
    return call("CFSTART", {fpdrv_text(""), fpdrv_number(0), fpdrv_number(1), fpdrv_number(0),
                            fpdrv_number(0), fpdrv_text(""), fpdrv_text(""), fpdrv_number(0),
                            fpdrv_number(0), fpdrv_number(0), fpdrv_number(0), fpdrv_number(0),
                            fpdrv_number(0), fpdrv_number(0), fpdrv_number(0), fpdrv_text("")});
  }
  std::string roll() {
    const char* text = nullptr;
    std::size_t length = 0;
    EXPECT_EQ(fpdrv_printer_take_roll(handle, &text, &length), FPDRV_OK);
    return text != nullptr ? std::string(text, length) : std::string();
  }
  std::string text_of(std::size_t index) const {
    const fpdrv_value& v = last_args.at(index);
    return v.kind == FPDRV_TEXT ? std::string(v.text, v.length) : "<not a text>";
  }

  fpdrv_session* handle = nullptr;
  std::vector<fpdrv_value> last_args;  // the arguments of the last call, with its outputs
};

}  // namespace fpdrv::testing
