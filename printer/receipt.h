// What the printer keeps of its sales: the open receipt and the shift's totals.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "printer/journal.h"

namespace fpdrv::printer {

// Tax rates A to D in whole percent; 0xFF marks a rate not in use. Rate E is exempt.
using TaxRates = std::array<std::uint8_t, 4>;
inline constexpr std::uint8_t kRateNotInUse = 0xFF;

struct ReceiptTextLine {
  char kind = 0;     // the selector: "0" paid, "1" change, "<" transaction, "5" operator
  std::string text;  // the rest of the line
};

struct Receipt {
  std::optional<std::int32_t> number;  // opened with ESC 0x20 and this number
  // What the accepted lines (sales and stornos) came to; like a real printer it keeps
  // the sums, not the lines, so a receipt of any length takes the same memory.
  int line_count = 0;
  std::array<std::int64_t, 5> by_rate{};  // line values per rate A to E, stornos negative
  std::int64_t total = 0;                 // sales minus stornos, before the discount
  std::uint8_t discount_percent = 0;
  std::optional<std::int32_t> declared_total;  // the total the host sent with ESC 0x07
  std::vector<ReceiptTextLine> text_lines;
};

struct ShiftTotals {
  int receipts = 0;
  int cancelled = 0;
  std::array<std::int64_t, 5> by_rate{};  // line values per rate A to E, before discounts
  std::int64_t discounts = 0;
  std::int64_t total = 0;  // what the closed receipts came to
};

}  // namespace fpdrv::printer
