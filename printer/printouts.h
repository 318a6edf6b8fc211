// What the printer prints on its paper roll: the layout of every printout. The printer's
// state decides what is printed; these functions only lay it out, 40 columns wide.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "printer/calendar.h"
#include "printer/journal.h"
#include "printer/paper_roll.h"
#include "printer/receipt.h"

namespace fpdrv::printer {

// Two digits with a leading zero: 7 gives "07".
std::string two_digits(int value);
// "A" to "E" for rate index 1 to 5; any other index as its number.
std::string rate_letter(int rate_index);
// The clock as printed: "2025-01-01 12:00".
std::string clock_text(const DateTime& time);

class Printouts {
 public:
  PaperRoll& roll() { return roll_; }
  const PaperRoll& roll() const { return roll_; }

  // A receipt's head; a numbered receipt shows its number beside the time.
  void receipt_open(const DateTime& now, std::optional<std::int32_t> number);
  void receipt_line(const ReceiptLine& line);
  // The discount, the total, the text lines and the transaction number.
  void receipt_end(const Receipt& receipt, std::int64_t discount, std::int64_t total,
                   std::uint16_t transaction, const DateTime& now);
  void receipt_cancelled();
  void transaction_cancelled();

  void shift_report(const DateTime& now, const ShiftTotals& totals, const TaxRates& rates,
                    std::uint16_t last_transaction);
  void state_report(const DateTime& now, const ShiftTotals& totals, const TaxRates& rates,
                    std::uint16_t last_transaction, int shift_reports);
  void cashier_report(const DateTime& now, const ShiftTotals& totals, int operator_number,
                      int position_number);
  // from and to as the host sent them, "YY-MM-DD".
  void period_report(const DateTime& now, bool detailed, std::string_view from, std::string_view to,
                     int shift_reports);
  // One of the built-in forms; false, and nothing printed, for a form the printer lacks.
  bool document(const DateTime& now, const TemplateDocument& document);
  void goods_table(const DateTime& now, const std::vector<GoodsName>& goods);

 private:
  void header(const DateTime& now, std::string_view title);
  // The closing rule, and the cut after it.
  void end_document();
  void totals(const ShiftTotals& totals, const TaxRates& rates);

  PaperRoll roll_;
};

}  // namespace fpdrv::printer
