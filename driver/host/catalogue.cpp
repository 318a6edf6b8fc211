#include "driver/host/catalogue.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "driver/common/messages.h"
#include "driver/fiscal/display.h"
#include "driver/fiscal/goods_and_slips.h"
#include "driver/fiscal/parameters.h"
#include "driver/fiscal/receipt.h"
#include "driver/fiscal/reports.h"
#include "driver/fiscal/session_start.h"
#include "driver/host/binding.h"

namespace fpdrv {

struct HostFunction {
  std::string_view name;
  ArgList arguments;
  HostOperation operation;  // null for CFERROR, which checks nothing
};

namespace {

using enum ArgClass;

CfResult describe_error(Driver&, CallFrame& f) {
  return cf_describe_error(f.n16(1), f.out_text(2), f.out_text(3));
}

ReportDate date_at(const CallFrame& f, int first) {
  return {f.n16(first), f.n16(first + 1), f.n16(first + 2)};
}

template <ReservedAnswer answer>
CfResult reserved(Driver& d, CallFrame&) {
  return cf_reserved(d, answer);
}
using enum ReservedAnswer;

CfResult start(Driver& d, CallFrame& f) {
  CfStartArguments a;
  a.text_1 = f.text(1);
  a.number_2 = f.n16(2);
  a.port = f.n16(3);
  a.number_4 = f.n16(4);
  a.number_5 = f.n16(5);
  a.text_6 = f.text(6);
  a.text_7 = f.text(7);
  for (int i = 0; i < 8; ++i) a.numbers_8_to_15[static_cast<std::size_t>(i)] = f.n16(8 + i);
  a.text_16 = f.text(16);
  return cf_start(d, a);
}

// The host functions, in the library's own order.
constexpr auto kCatalogue = std::to_array<HostFunction>({
    {"CFGETTIME", args(out_n16, out_n16),
     [](Driver& d, CallFrame& f) { return cf_get_time(d, f.out16(1), f.out16(2)); }},
    {"CFGETDATE", args(out_n16, out_n16, out_n16),
     [](Driver& d, CallFrame& f) { return cf_get_date(d, f.out16(1), f.out16(2), f.out16(3)); }},
    {"CFGETVERSI", args(out_n16, out_n16),
     [](Driver& d, CallFrame& f) { return cf_get_version(d, f.out16(1), f.out16(2)); }},
    {"CFGETCOEFF", args(out_n16, out_n16),
     [](Driver& d, CallFrame& f) { return cf_get_coeff(d, f.out16(1), f.out16(2)); }},
    {"CFGETLASTT", args(out_n32),
     [](Driver& d, CallFrame& f) { return cf_get_last_transaction(d, f.out32(1)); }},
    {"CFGETTAX", args(out_n16, out_n16, out_n16, out_n16),
     [](Driver& d, CallFrame& f) {
       return cf_get_tax(d, f.out16(1), f.out16(2), f.out16(3), f.out16(4));
     }},
    {"CFPARMAXSH", args(out_n16),
     [](Driver& d, CallFrame& f) { return cf_par_max_shift(d, f.out16(1)); }},
    {"CFPARFISCA", args(out_n16),
     [](Driver& d, CallFrame& f) { return cf_par_fiscal(d, f.out16(1)); }},
    {"CFPARLIBVE", args(out_n16, out_n16, out_text),
     [](Driver& d, CallFrame& f) {
       return cf_par_lib_version(d, f.out16(1), f.out16(2), f.out_text(3));
     }},
    {"CFPARMESSA", args(n16, out_text, out_text), describe_error},
    {"CFPARPLU", args(out_n32, out_n16, out_text),
     [](Driver& d, CallFrame& f) { return cf_par_plu(d, f.out32(1), f.out16(2), f.out_text(3)); }},
    {"CFPARHEADE", args(out_n16, out_n16, out_n16, out_text),
     [](Driver& d, CallFrame& f) {
       return cf_par_header(d, f.out16(1), f.out16(2), f.out16(3), f.out_text(4));
     }},
    {"CFPARTICKE", args(out_n16, out_n16),
     [](Driver& d, CallFrame& f) { return cf_par_ticket(d, f.out16(1), f.out16(2)); }},
    {"CFSTART",
     args(text, n16, n16, n16, n16, text, text, n16, n16, n16, n16, n16, n16, n16, n16, text),
     start},
    {"CFPARFOOTE", args(out_n16, out_n16, out_text),
     [](Driver& d, CallFrame& f) {
       return cf_par_footer(d, f.out16(1), f.out16(2), f.out_text(3));
     }},
    {"CFDEFFOOTE", args(text), [](Driver& d, CallFrame& f) { return cf_def_footer(d, f.text(1)); }},
    {"CFPARPOS", args(out_n16, out_n16, out_n16, out_text),
     [](Driver& d, CallFrame& f) {
       return cf_par_pos(d, f.out16(1), f.out16(2), f.out16(3), f.out_text(4));
     }},
    {"CFDEFPOS", args(n16, n16, text),
     [](Driver& d, CallFrame& f) { return cf_def_pos(d, f.n16(1), f.n16(2), f.text(3)); }},
    {"CFPARTIME", args(), [](Driver& d, CallFrame&) { return cf_par_time(d); }},
    {"CFDEFTIME", args(n16, n16),
     [](Driver& d, CallFrame& f) { return cf_def_time(d, f.n16(1), f.n16(2)); }},
    {"CFRESM", args(), [](Driver& d, CallFrame&) { return cf_reserved_m(d); }},
    {"CFRESN", args(inout_n32), [](Driver& d, CallFrame& f) { return cf_reserved_n(d, f.out32(1)); }},
    {"CFRESO", args(), [](Driver& d, CallFrame&) { return cf_reserved_o(d); }},
    {"CFRESP", args(), [](Driver& d, CallFrame&) { return cf_reserved_p(d); }},
    {"CFRESQ", args(), [](Driver& d, CallFrame&) { return cf_reserved_q(d); }},
    {"CFRESR", args(), [](Driver& d, CallFrame&) { return cf_reserved_r(d); }},
    {"CFRESS", args(n32, text, letter),
     [](Driver& d, CallFrame& f) { return cf_reserved_s(d, f.n32(1), f.text(2), f.letter(3)); }},
    {"CFREST", args(), [](Driver& d, CallFrame&) { return cf_reserved_t(d); }},
    {"CFBEGINSHI", args(text),
     [](Driver& d, CallFrame& f) { return cf_begin_shift(d, f.text(1)); }},
    {"CFBEGINTIC", args(n32),
     [](Driver& d, CallFrame& f) { return cf_begin_receipt(d, f.n32(1)); }},
    {"CFLINETICK", args(n32, text, letter, text, n32, n32, n32),
     [](Driver& d, CallFrame& f) {
       return cf_sell_item(d, f.n32(1), f.text(2), f.letter(3), f.text(4), f.n32(5), f.n32(6),
                           f.n32(7));
     }},
    {"CFSTORNOLI", args(n32, text, letter, text, n32, n32, n32),
     [](Driver& d, CallFrame& f) {
       return cf_storno_item(d, f.n32(1), f.text(2), f.letter(3), f.text(4), f.n32(5), f.n32(6),
                             f.n32(7));
     }},
    {"CFCANCELTI", args(), [](Driver& d, CallFrame&) { return cf_cancel_receipt(d); }},
    {"CFENDTICKE", args(n16, n32, n32, n32),
     [](Driver& d, CallFrame& f) { return cf_end_receipt(d, f.n16(1), f.n32(3), f.n32(4)); }},
    {"CFSHIFTEND", args(), [](Driver& d, CallFrame&) { return cf_shift_end(d); }},
    {"CFRESA", args(), reserved<unsupported>},
    {"CFRESB", args(letter), reserved<nothing_done>},
    {"CFRESC", args(), reserved<ok>},
    {"CFBEGINPLU", args(inout_n32, inout_n32),
     [](Driver& d, CallFrame& f) { return cf_begin_goods(d, f.out32(1), f.out32(2)); }},
    {"CFDEFPLU", args(n32, text, letter),
     [](Driver& d, CallFrame& f) { return cf_def_goods(d, f.n32(1), f.text(2), f.letter(3)); }},
    {"CFENDPLU", args(), [](Driver& d, CallFrame&) { return cf_end_goods(d); }},
    {"CFPRDETAIL", args(n16, n16, n16, n16, n16, n16),
     [](Driver& d, CallFrame& f) { return cf_print_detail(d, date_at(f, 1), date_at(f, 4)); }},
    {"CFPRGLOBAL", args(n16, n16, n16, n16, n16, n16),
     [](Driver& d, CallFrame& f) { return cf_print_global(d, date_at(f, 1), date_at(f, 4)); }},
    {"CFPARPRSTA", args(), [](Driver& d, CallFrame&) { return cf_par_print_state(d); }},
    {"CFPRSTATE", args(), [](Driver& d, CallFrame&) { return cf_print_state(d); }},
    {"CFPARPRREP", args(), [](Driver& d, CallFrame&) { return cf_par_print_report(d); }},
    {"CFPRREPORT", args(), [](Driver& d, CallFrame&) { return cf_print_report(d); }},
    {"CFPARPAYIN", args(), [](Driver& d, CallFrame&) { return cf_par_pay_in(d); }},
    {"CFPRPAYIN", args(text, text, text, text),
     [](Driver& d, CallFrame& f) {
       return cf_print_pay_in(d, f.text(1), f.text(2), f.text(3), f.text(4));
     }},
    {"CFPARPAYOU", args(), [](Driver& d, CallFrame&) { return cf_par_pay_out(d); }},
    {"CFPRPAYOUT", args(text, text, text, text),
     [](Driver& d, CallFrame& f) {
       return cf_print_pay_out(d, f.text(1), f.text(2), f.text(3), f.text(4));
     }},
    {"CFRESD", args(), reserved<unsupported_in_session>},
    {"CFRESE", args(text, text), reserved<nothing_done>},
    {"CFRESF", args(text, text, text), reserved<nothing_done>},
    {"CFRESG", args(), reserved<nothing_done>},
    {"CFRESH", args(), reserved<unsupported_in_session>},
    {"CFRESI", args(text, text, text), reserved<nothing_done>},
    {"CFRESJ", args(text, text, text), reserved<nothing_done>},
    {"CFRESK", args(), reserved<nothing_done>},
    {"CFPARORDER", args(), [](Driver& d, CallFrame&) { return cf_par_order(d); }},
    {"CFBEGINORD", args(text, text),
     [](Driver& d, CallFrame& f) {
       return cf_begin_slip(d, SlipKind::order, f.text(1), f.text(2));
     }},
    {"CFLINEORD", args(n16, text, text, text, text),
     [](Driver& d, CallFrame& f) {
       return cf_slip_line(d, SlipKind::order, f.n16(1), f.text(3), f.text(4));
     }},
    {"CFENDORDER", args(), [](Driver& d, CallFrame&) { return cf_end_slip(d, SlipKind::order); }},
    {"CFPARRETUR", args(), [](Driver& d, CallFrame&) { return cf_par_return(d); }},
    {"CFBEGINRET", args(text, text, text, text),
     [](Driver& d, CallFrame& f) {
       return cf_begin_slip(d, SlipKind::return_goods, f.text(1), f.text(4));
     }},
    {"CFLINERET", args(n16, text, text, text, text),
     [](Driver& d, CallFrame& f) {
       return cf_slip_line(d, SlipKind::return_goods, f.n16(1), f.text(3), f.text(4));
     }},
    {"CFENDRETUR", args(),
     [](Driver& d, CallFrame&) { return cf_end_slip(d, SlipKind::return_goods); }},
    {"CFABORTDOC", args(), [](Driver& d, CallFrame&) { return cf_abort_document(d); }},
    {"CFPARDRAWE", args(n16, out_text, out_n16),
     [](Driver& d, CallFrame& f) {
       return cf_par_drawer(d, f.n16(1), f.out_text(2), f.out16(3));
     }},
    {"CFDEFDRAWE", args(n16, n16),
     [](Driver& d, CallFrame& f) { return cf_def_drawer(d, f.n16(1), f.n16(2)); }},
    {"CFDRAWEROP", args(n16), [](Driver& d, CallFrame& f) { return cf_drawer_open(d, f.n16(1)); }},
    {"CFDRAWERIS", args(n16, out_n16),
     [](Driver& d, CallFrame& f) { return cf_drawer_is_open(d, f.n16(1), f.out16(2)); }},
    {"CFPARDISPL", args(n16, out_text, out_n16, out_n16, out_text, out_n16, out_n16),
     [](Driver& d, CallFrame& f) {
       return cf_par_display(d, f.n16(1), f.out_text(2), f.out16(3), f.out16(4), f.out_text(5),
                             f.out16(6), f.out16(7));
     }},
    {"CFDEFDISPL", args(n16, n16),
     [](Driver& d, CallFrame& f) { return cf_def_display(d, f.n16(1), f.n16(2)); }},
    {"CFRESL",
     args(n16, n16, n16, text, text, text, text, text, text, text, text, n16, n16, n16, n16, n16,
          n16),
     [](Driver& d, CallFrame&) { return cf_reserved_l(d); }},
    {"CFDSPITEM", args(text, n32, n32, n32),
     [](Driver& d, CallFrame& f) {
       return cf_display_item(d, f.text(1), f.n32(2), f.n32(3), f.n32(4));
     }},
    {"CFDSPTOTAL", args(text, n32),
     [](Driver& d, CallFrame& f) { return cf_display_total(d, f.text(1), f.n32(2)); }},
    {"CFDSPPAIRS", args(text, n32, text, n32),
     [](Driver& d, CallFrame& f) {
       return cf_display_pairs(d, f.text(1), f.n32(2), f.text(3), f.n32(4));
     }},
    {"CFDSPTEXT", args(text, text),
     [](Driver& d, CallFrame& f) { return cf_display_text(d, f.text(1), f.text(2)); }},
    {"CFSTATUSA", args(out_n16), [](Driver& d, CallFrame& f) { return cf_status_a(d, f.out16(1)); }},
    {"CFSTATUSB", args(out_n16), [](Driver& d, CallFrame& f) { return cf_status_b(d, f.out16(1)); }},
    {"CFSTATUSC", args(out_n16), [](Driver& d, CallFrame& f) { return cf_status_c(d, f.out16(1)); }},
    {"CFSTATUSD", args(out_n16), [](Driver& d, CallFrame& f) { return cf_status_d(d, f.out16(1)); }},
    {"CFSTATUSE", args(out_n16), [](Driver& d, CallFrame& f) { return cf_status_e(d, f.out16(1)); }},
    {"CFSTATUSF", args(out_n16), [](Driver& d, CallFrame& f) { return cf_status_f(d, f.out16(1)); }},
    {"CFERROR", args(), nullptr},
});

}  // namespace

namespace {

// Row numbers in name order, for a binary search by name.
constexpr auto kByName = [] {
  std::array<std::uint16_t, kCatalogue.size()> order{};
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint16_t>(i);
  std::sort(order.begin(), order.end(), [](std::uint16_t a, std::uint16_t b) {
    return kCatalogue[a].name < kCatalogue[b].name;
  });
  return order;
}();

consteval bool names_are_unique() {
  for (std::size_t i = 1; i < kByName.size(); ++i) {
    if (kCatalogue[kByName[i - 1]].name == kCatalogue[kByName[i]].name) return false;
  }
  return true;
}
static_assert(names_are_unique(), "two rows of the catalogue have the same name");

}  // namespace

const HostFunction* find_host_function(std::string_view name) {
  const auto* row = std::lower_bound(
      kByName.begin(), kByName.end(), name,
      [](std::uint16_t index, std::string_view key) { return kCatalogue[index].name < key; });
  if (row == kByName.end() || kCatalogue[*row].name != name) return nullptr;
  return &kCatalogue[*row];
}

std::string_view host_function_name(const HostFunction& function) {
  return function.name;
}

std::size_t host_function_count() {
  return kCatalogue.size();
}
const HostFunction& host_function_at(std::size_t index) {
  return kCatalogue[index];
}

void call_host_function(Driver& driver, const HostFunction& function, HostArgs& host) {
  if (function.operation == nullptr) {
    host.return_number(driver.state.last_error);  // CFERROR checks nothing
    return;
  }
  run_host_call(driver, function.arguments, function.operation, host);
}

}  // namespace fpdrv
