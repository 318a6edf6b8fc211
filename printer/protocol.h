// The printer's own statement of the line protocol: its bytes, its times, and the layout
// of the records it takes. The printer keeps this apart from the driver's so that the
// two can be checked against each other.
#pragma once

#include <cstddef>
#include <cstdint>

#include "emu/virtual_clock.h"

namespace fpdrv::printer {

inline constexpr std::uint8_t kEsc = 0x1B;
inline constexpr std::uint8_t kAck = 0x06;
inline constexpr std::uint8_t kNak = 0x15;
inline constexpr std::uint8_t kLf = 0x0A;

inline constexpr emu::Nanos kAnswerLatency = 1 * emu::kMillisecond;
inline constexpr emu::Nanos kArgumentTimeout = 500 * emu::kMillisecond;
inline constexpr emu::Nanos kTotalAmountWait = 50 * emu::kMillisecond;

// The most argument bytes a command ended by LF carries (a longer one is dropped).
inline constexpr std::size_t kMaxTextLine = 256;

// The receipt line record after ESC 0x06 (amounts are 32-bit little-endian, in
// hundredths). Its fixed bytes tell a record from bytes that slipped out of step.
namespace line_record {
inline constexpr std::size_t kKind = 0;  // kSale or kStorno
inline constexpr std::size_t kName = 1;
inline constexpr std::size_t kNameSize = 28;
inline constexpr std::size_t kQuantityMark = 29;  // always '0'
inline constexpr std::size_t kQuantityDigits = 30;
inline constexpr std::size_t kQuantityDecimals = 34;
inline constexpr std::size_t kUnit = 35;
inline constexpr std::size_t kUnitSize = 4;
inline constexpr std::size_t kUnitPrice = 39;
inline constexpr std::size_t kRateEscape = 43;  // always ESC
inline constexpr std::size_t kRateIndex = 44;   // 1 to 5 for rates A to E
inline constexpr std::size_t kValue = 45;
inline constexpr std::size_t kSize = 49;

inline constexpr std::uint8_t kSale = ' ';
inline constexpr std::uint8_t kStorno = '-';
inline constexpr std::uint8_t kQuantityMarkByte = '0';
}  // namespace line_record

// A goods record of an open goods batch: no ESC before it, its rate index first.
namespace goods_record {
inline constexpr std::size_t kRateIndex = 0;  // 1 to 5; a byte in that range starts a record
inline constexpr std::size_t kName = 1;
inline constexpr std::size_t kNameSize = 28;
inline constexpr std::size_t kSize = 29;
}  // namespace goods_record

}  // namespace fpdrv::printer
