// Result values of the driver operations and host functions, and the error codes.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace fpdrv {

using CfResult = std::int16_t;

inline constexpr CfResult CFR_OK = 0;            // done; for a yes/no query: yes
inline constexpr CfResult CFR_NOTHING_DONE = 1;  // nothing to do with this printer
inline constexpr CfResult CFR_NO_SESSION = -1;   // no session (CFSTART: one is open already)
inline constexpr CfResult CFR_FAILED = -2;       // failed, reason in last_error
inline constexpr CfResult CFR_UNSUPPORTED = -3;  // not available with this printer
inline constexpr CfResult CFR_NOT_NOW = -4;      // report cannot be printed now

// Error code: class in the high byte (0x01 critical hardware, 0x02 non-critical
// hardware, 0x03 soft errors), number within the class in the low byte.
using ErrorCode = std::int16_t;

inline constexpr ErrorCode CFE_NONE = 0;
inline constexpr ErrorCode CFE_FISCAL_HARDWARE = 0x101;
inline constexpr ErrorCode CFE_RESOURCES_EXHAUSTED = 0x102;
inline constexpr ErrorCode CFE_NOT_INITIALISED = 0x103;
inline constexpr ErrorCode CFE_DISPLAY_LINK = 0x201;
inline constexpr ErrorCode CFE_PRINTER_LINK = 0x202;
inline constexpr ErrorCode CFE_LOW_BATTERY = 0x203;
inline constexpr ErrorCode CFE_RESOURCES_RECOVERABLE = 0x204;
inline constexpr ErrorCode CFE_NONFISCAL_HARDWARE = 0x205;
inline constexpr ErrorCode CFE_NOT_SERVICED = 0x206;
inline constexpr ErrorCode CFE_OTHER = 0x301;
inline constexpr ErrorCode CFE_BAD_NESTING = 0x302;
inline constexpr ErrorCode CFE_OUT_OF_RANGE = 0x303;
inline constexpr ErrorCode CFE_BAD_TAX_RATE = 0x304;
inline constexpr ErrorCode CFE_ITEM_NOT_SALEABLE = 0x305;
inline constexpr ErrorCode CFE_ITEM_NOT_DEFINABLE = 0x306;
inline constexpr ErrorCode CFE_CLOCK_CHANGE = 0x307;
inline constexpr ErrorCode CFE_RESERVED_308 = 0x308;
inline constexpr ErrorCode CFE_SHIFT_OPEN = 0x309;
inline constexpr ErrorCode CFE_SHIFT_CLOSED = 0x30A;
inline constexpr ErrorCode CFE_RECEIPT_OPEN = 0x30B;
inline constexpr ErrorCode CFE_RECEIPT_NOT_OPEN = 0x30C;
inline constexpr ErrorCode CFE_SHIFT_LIMIT = 0x30D;
inline constexpr ErrorCode CFE_NO_DENOMINATION = 0x30E;
inline constexpr ErrorCode CFE_DISK_LINK = 0x30F;
inline constexpr ErrorCode CFE_NO_PAPER = 0x310;

// Every error code with its name, in code order: the C interface's FPDRV_CFE_ names and the
// Python module's ErrorCode are checked against this table.
struct ErrorCodeName {
  ErrorCode code;
  std::string_view name;
};
inline constexpr std::array<ErrorCodeName, 26> kErrorCodeNames{{
    {CFE_NONE, "NONE"},
    {CFE_FISCAL_HARDWARE, "FISCAL_HARDWARE"},
    {CFE_RESOURCES_EXHAUSTED, "RESOURCES_EXHAUSTED"},
    {CFE_NOT_INITIALISED, "NOT_INITIALISED"},
    {CFE_DISPLAY_LINK, "DISPLAY_LINK"},
    {CFE_PRINTER_LINK, "PRINTER_LINK"},
    {CFE_LOW_BATTERY, "LOW_BATTERY"},
    {CFE_RESOURCES_RECOVERABLE, "RESOURCES_RECOVERABLE"},
    {CFE_NONFISCAL_HARDWARE, "NONFISCAL_HARDWARE"},
    {CFE_NOT_SERVICED, "NOT_SERVICED"},
    {CFE_OTHER, "OTHER"},
    {CFE_BAD_NESTING, "BAD_NESTING"},
    {CFE_OUT_OF_RANGE, "OUT_OF_RANGE"},
    {CFE_BAD_TAX_RATE, "BAD_TAX_RATE"},
    {CFE_ITEM_NOT_SALEABLE, "ITEM_NOT_SALEABLE"},
    {CFE_ITEM_NOT_DEFINABLE, "ITEM_NOT_DEFINABLE"},
    {CFE_CLOCK_CHANGE, "CLOCK_CHANGE"},
    {CFE_RESERVED_308, "RESERVED_308"},
    {CFE_SHIFT_OPEN, "SHIFT_OPEN"},
    {CFE_SHIFT_CLOSED, "SHIFT_CLOSED"},
    {CFE_RECEIPT_OPEN, "RECEIPT_OPEN"},
    {CFE_RECEIPT_NOT_OPEN, "RECEIPT_NOT_OPEN"},
    {CFE_SHIFT_LIMIT, "SHIFT_LIMIT"},
    {CFE_NO_DENOMINATION, "NO_DENOMINATION"},
    {CFE_DISK_LINK, "DISK_LINK"},
    {CFE_NO_PAPER, "NO_PAPER"},
}};

// The name of an error code ("NO_PAPER"); empty for a number that is no error code.
constexpr std::string_view error_code_name(ErrorCode code) {
  for (const ErrorCodeName& entry : kErrorCodeNames) {
    if (entry.code == code) return entry.name;
  }
  return {};
}

}  // namespace fpdrv
