// What the printer keeps of its sales: the open receipt and the shift's totals.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "printer/journal.h"
#include "printer/protocol.h"
#include "printer/reused_buffer.h"

namespace fpdrv::printer {

// Tax rates A to D in whole percent; 0xFF marks a rate not in use. Rate E is exempt.
using TaxRates = std::array<std::uint8_t, 4>;
inline constexpr std::uint8_t kRateNotInUse = 0xFF;

// Held in place: a text line is at most a text command's arguments long.
struct ReceiptTextLine {
  char kind = 0;  // the selector: "0" paid, "1" change, "<" transaction, "5" operator
  std::uint16_t size = 0;
  std::array<char, kMaxTextLine> bytes{};

  // The rest of the line.
  std::string_view text() const { return {bytes.data(), size}; }
  void assign(char selector, std::span<const std::uint8_t> rest);
};

struct Receipt {
  // Text lines held without growing: a close sends four, a retried one replaces them.
  static constexpr std::size_t kTextLinesReserved = 8;

  explicit Receipt(std::size_t text_lines_reserved = kTextLinesReserved)
      : text_lines(text_lines_reserved) {}
  // A new receipt's state; the storage stays, so opening a receipt allocates nothing.
  void clear();

  std::optional<std::int32_t> number;  // opened with ESC 0x20 and this number
  // What the accepted lines (sales and stornos) came to; like a real printer it keeps
  // the sums, not the lines, so a receipt of any length takes the same memory.
  int line_count = 0;
  std::array<std::int64_t, 5> by_rate{};  // line values per rate A to E, stornos negative
  std::int64_t total = 0;                 // sales minus stornos, before the discount
  std::uint8_t discount_percent = 0;
  std::optional<std::int32_t> declared_total;  // the total the host sent with ESC 0x07
  ReusedBuffer<ReceiptTextLine> text_lines;
};

inline void ReceiptTextLine::assign(char selector, std::span<const std::uint8_t> rest) {
  kind = selector;
  // The receiver takes no longer line; a longer one would be cut, not overrun.
  const std::size_t taken = rest.size() < bytes.size() ? rest.size() : bytes.size();
  std::copy_n(rest.data(), taken, bytes.data());
  size = static_cast<std::uint16_t>(taken);
}

inline void Receipt::clear() {
  // A fresh receipt's facts, with this one's storage for the text lines.
  Receipt fresh(0);
  fresh.text_lines.swap(text_lines);
  fresh.text_lines.clear();
  *this = std::move(fresh);
}

struct ShiftTotals {
  int receipts = 0;
  int cancelled = 0;
  std::array<std::int64_t, 5> by_rate{};  // line values per rate A to E, before discounts
  std::int64_t discounts = 0;
  std::int64_t total = 0;  // what the closed receipts came to
};

}  // namespace fpdrv::printer
