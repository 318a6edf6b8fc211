#include "printer/printouts.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>

#include "printer/row_text.h"

namespace fpdrv::printer {

namespace {

// A rate as the reports show it: "A 23%", "D --" for a rate not in use, "E ZW" exempt.
std::string rate_label(int rate_index, const TaxRates& rates) {
  // Index 5 is answered without reading rates; 1 to 4 map to rates[0] to rates[3]. Other values
  // are not checked for, so callers must stay within 1 to 5.
  if (rate_index == 5) return "E ZW";
  const std::uint8_t rate = rates[static_cast<std::size_t>(rate_index - 1)];
  return rate_letter(rate_index) +
         (rate == kRateNotInUse ? " --" : " " + std::to_string(rate) + "%");
}

// Texts are stored in the roll's code page, with Polish letters as hex escapes. A literal is split
// after an escape because a hex escape takes in every hex digit that follows: without the split,
// the A after \x9D would become part of the escape.
struct FormDescription {
  std::string_view code;
  std::string_view title;
};

// Titles of the printer's built-in forms.
constexpr FormDescription kForms[] = {
    {"20",
     "POKWITOWANIE WP\x9D"
     "ATY"},
    {"30",
     "POKWITOWANIE WYP\x9D"
     "ATY"},
    {"40",
     "KWIT ZAM\xE0"
     "WIENIA"},
    {"50", "KWIT ZWROTU"},
};

// What the pay-in and pay-out forms print before each field.
std::string_view slip_field_label(std::string_view form, std::string_view field) {
  if (field == "10") return "NUMER";
  if (field == "20")
    return form == "20" ? "WP\x9D"
                          "ACAJ\xA4"
                          "CY"
                        : "WYP\x9D"
                          "ACAJ\xA4"
                          "CY";
  if (field == "30") return "TYTU\x9D";
  if (field == "40") return "KWOTA";
  // The empty label makes document fall back to "POLE" and the field code.
  return {};
}

}  // namespace

std::string two_digits(int value) {
  std::array<char, 8> buffer{};
  // The width is a minimum: 7 gives "07" and 123 gives "123".
  std::snprintf(buffer.data(), buffer.size(), "%02d", value);
  return buffer.data();
}

std::string rate_letter(int rate_index) {
  // '@' comes just before 'A' in ASCII, so 1 to 5 give A to E. Other indexes come out as plain
  // numbers.
  if (rate_index >= 1 && rate_index <= 5)
    return std::string(1, static_cast<char>('@' + rate_index));
  return std::to_string(rate_index);
}

std::string clock_text(const DateTime& t) {
  return RowText().add_clock(t).str();
}

void Printouts::end_document() {
  roll_.rule('=');
  roll_.cut();
}

void Printouts::header(const DateTime& now, std::string_view title) {
  roll_.rule('=');
  roll_.centred(title);
  roll_.line(RowText().add_clock(now).view());
}

void Printouts::receipt_open(const DateTime& now, std::optional<std::int32_t> number) {
  roll_.rule('=');
  roll_.centred("PARAGON FISKALNY");
  RowText clock;
  clock.add_clock(now);
  if (number) {
    roll_.pair(clock.view(), RowText().add("nr ").add_number(*number).view());
  } else {
    roll_.line(clock.view());
  }
  roll_.rule('-');
}

void Printouts::receipt_line(const ReceiptLine& line) {
  RowText name;
  if (line.storno) name.add("STORNO ");
  roll_.line(name.add(trim_right(line.name)).view());

  RowText price;
  price.add("  ").add_quantity(line.quantity_digits, std::min<int>(line.quantity_decimals, 3));
  if (const std::string_view unit = trim(line.unit); !unit.empty()) price.add(' ').add(unit);
  price.add(" x ").add_amount(line.unit_price);
  const std::int64_t value = line.storno ? -static_cast<std::int64_t>(line.value) : line.value;
  RowText amount;
  amount.add_amount(value).add(' ').add_rate_letter(line.rate_index);
  roll_.pair(price.view(), amount.view());
}

void Printouts::receipt_end(const Receipt& receipt, std::int64_t discount, std::int64_t total,
                            std::uint16_t transaction, const DateTime& now) {
  roll_.rule('-');
  if (receipt.discount_percent > 0) {
    roll_.pair(RowText().add("RABAT ").add_number(receipt.discount_percent).add('%').view(),
               RowText().add_amount(-discount).view());
  }
  roll_.pair("SUMA PLN", RowText().add_amount(total).view());
  for (const ReceiptTextLine& line : receipt.text_lines.view()) {
    switch (line.kind) {
      case '0':
        roll_.pair(
            "ZAP\x9D"
            "ACONO",
            trim(line.text()));
        break;
      case '1':
        roll_.pair("RESZTA", trim(line.text()));
        break;
      case '<':
        roll_.line(line.text());
        break;
      case '5':
        roll_.line(RowText().add("KASJER ").add(line.text()).view());
        break;
      default:
        roll_.line(RowText().add(line.kind).add(line.text()).view());
        break;
    }
  }
  roll_.pair(RowText().add("NR ").add_number(transaction, 4).view(),
             RowText().add_clock(now).view());
  end_document();
}

void Printouts::receipt_cancelled() {
  roll_.rule('-');
  roll_.centred("*** PARAGON ANULOWANY ***");
  end_document();
}

void Printouts::transaction_cancelled() {
  roll_.rule('=');
  roll_.centred("*** TRANSAKCJA ANULOWANA ***");
  end_document();
}

void Printouts::totals(const ShiftTotals& totals, const TaxRates& rates) {
  for (int rate = 1; rate <= 5; ++rate) {
    const std::int64_t amount = totals.by_rate[static_cast<std::size_t>(rate - 1)];
    // Rate 5 is tested first so that rates is not read at index 4.
    const bool in_use = rate == 5 || rates[static_cast<std::size_t>(rate - 1)] != kRateNotInUse;
    // A to D get a row whenever they are in use, even at zero, but E only when its amount is not
    // zero. A rate not in use still gets a row if it has an amount, with "--" in its label.
    if (amount != 0 || (in_use && rate < 5)) {
      roll_.pair("SPRZEDA\xBD " + rate_label(rate, rates), format_amount(amount));
    }
  }
  if (totals.discounts != 0) roll_.pair("RABATY", format_amount(-totals.discounts));
  roll_.pair("RAZEM", format_amount(totals.total));
  roll_.pair("PARAGONY", std::to_string(totals.receipts));
  roll_.pair("ANULOWANE", std::to_string(totals.cancelled));
}

void Printouts::shift_report(const DateTime& now, const ShiftTotals& totals, const TaxRates& rates,
                             std::uint16_t last_transaction) {
  header(now, "RAPORT DOBOWY FISKALNY");
  roll_.rule('-');
  this->totals(totals, rates);
  roll_.pair("OSTATNIA TRANSAKCJA", std::to_string(last_transaction));
  end_document();
}

void Printouts::state_report(const DateTime& now, const ShiftTotals& totals, const TaxRates& rates,
                             std::uint16_t last_transaction, int shift_reports) {
  header(now, "RAPORT STANU");
  roll_.rule('-');
  for (int rate = 1; rate <= 4; ++rate) roll_.pair("STAWKA", rate_label(rate, rates));
  this->totals(totals, rates);
  roll_.pair("OSTATNIA TRANSAKCJA", std::to_string(last_transaction));
  roll_.pair("RAPORTY DOBOWE", std::to_string(shift_reports));
  end_document();
}

void Printouts::cashier_report(const DateTime& now, const ShiftTotals& totals, int operator_number,
                               int position_number) {
  header(now, "RAPORT KASJERA");
  roll_.rule('-');
  roll_.pair("KASJER", two_digits(operator_number));
  roll_.pair("STANOWISKO", two_digits(position_number));
  roll_.pair("PARAGONY", std::to_string(totals.receipts));
  roll_.pair("ANULOWANE", std::to_string(totals.cancelled));
  roll_.pair("RAZEM", format_amount(totals.total));
  end_document();
}

void Printouts::period_report(const DateTime& now, bool detailed, std::string_view from,
                              std::string_view to, int shift_reports) {
  header(now, detailed ? "RAPORT OKRESOWY SZCZEG\xE0\x9D"
                         "OWY"
                       : "RAPORT OKRESOWY \x9D\xA4"
                         "CZNY");
  roll_.line("OD " + std::string(from) + " DO " + std::string(to));
  roll_.rule('-');
  roll_.pair("RAPORTY DOBOWE", std::to_string(shift_reports));
  end_document();
}

bool Printouts::document(const DateTime& now, const TemplateDocument& document) {
  const auto form = std::find_if(std::begin(kForms), std::end(kForms),
                                 [&](const FormDescription& f) { return f.code == document.code; });
  if (form == std::end(kForms)) return false;

  header(now, form->title);
  roll_.rule('-');
  const bool slip = document.code == "20" || document.code == "30";
  if (!slip) {
    // Order and return forms: the two heading fields first, then the filled fields.
    for (const DocumentField& field : document.fields) {
      if (field.code == "71" || field.code == "81") roll_.line(std::string(trim(field.text)));
    }
  }
  for (const DocumentField& field : document.fields) {
    if (!slip && (field.code == "71" || field.code == "81")) continue;
    const std::string_view value = trim(field.text);
    if (value.empty()) continue;
    std::string_view label = slip ? slip_field_label(document.code, field.code) : "";
    roll_.pair(label.empty() ? "POLE " + field.code : std::string(label), value);
  }
  if (slip) roll_.line("PODPIS ....................");
  end_document();
  return true;
}

void Printouts::goods_table(const DateTime& now, const std::vector<GoodsName>& goods) {
  header(now, "ZAPROGRAMOWANE TOWARY");
  roll_.rule('-');
  for (std::size_t i = 0; i < goods.size(); ++i) {
    std::string number = std::to_string(i + 1);
    if (number.size() < 3) number.insert(0, 3 - number.size(), ' ');
    roll_.line(number + " " + rate_letter(goods[i].rate_index) + " " +
               std::string(trim_right(goods[i].name)));
  }
  roll_.pair(
      "TOWAR\xE0"
      "W",
      std::to_string(goods.size()));
  end_document();
}

}  // namespace fpdrv::printer
