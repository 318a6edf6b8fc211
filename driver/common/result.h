// Result values of the driver operations and host functions, and the error codes.
#pragma once

#include <cstdint>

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

}  // namespace fpdrv
