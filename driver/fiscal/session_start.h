// Opening the session with the printer.
#pragma once

#include <array>
#include <cstdint>

#include "driver/common/result.h"
#include "driver/link/driver.h"

namespace fpdrv {

// The sixteen arguments of CFSTART in host order. Only the port number is used; the
// host must pass the others with their kinds and they are ignored.
struct CfStartArguments {
  const char* text_1 = "";
  std::int16_t number_2 = 0;
  std::int16_t port = 0;
  std::int16_t number_4 = 0;
  std::int16_t number_5 = 0;
  const char* text_6 = "";
  const char* text_7 = "";
  std::array<std::int16_t, 8> numbers_8_to_15{};
  const char* text_16 = "";
};

// 0 session open; -1 a session was open already; -2 failed (last_error says why).
CfResult cf_start(Driver& driver, const CfStartArguments& arguments);

// Sends ESC "t" with "2", "1" or "0" for level 0, 1 or 2.
CfResult cf_set_option_t(Driver& driver, std::int16_t level);

}  // namespace fpdrv
