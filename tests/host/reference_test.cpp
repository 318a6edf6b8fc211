// The reference against the driver: every host function driven through its guards (no
// session, each open receipt, slip or batch) and the printer's faults, every result and
// error code it gives collected, then held against its catalogue row. A code a row lists
// must come out of some situation of the tables below, and every code that comes out
// must be listed. When the driver's behaviour changes, the rows change with it; when a
// row lists a code only a fault not yet in kFaults gives, that fault belongs here.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "driver/fiscal/goods_and_slips.h"
#include "driver/fiscal/receipt.h"
#include "driver/fiscal/reports.h"
#include "driver/fiscal/session_start.h"
#include "driver/host/catalogue.h"
#include "driver/link/command_bytes.h"
#include "machine/virtual_machine.h"
#include "printer/fault_plan.h"
#include "tests/support/fake_host.h"

namespace fpdrv {
namespace {

using printer::Condition;
using printer::FaultAction;
using printer::FaultPlan;
using printer::FaultPoint;
using printer::FaultTarget;
using testing::FakeHost;
using testing::HostValue;

// Builds a new virtual machine for each combination of open state, printer fault and argument
// list, makes one host call on it and records the result, the error code and the outputs left at
// -1. The tables kModes, kFaults and kArguments supply the combinations, and Reference::collect
// walks them once. The three tests then share the collected map and compare it with the catalogue
// rows. In each run the mode is opened first and the fault armed after it, so the fault meets the
// call under test and not the setup.
struct Bench {
  // The no session mode runs no cf_start, which is where the other modes pass a port, so the port
  // is put into the state directly.
  Bench() { machine.driver.state.port_number = 1; }
  Driver& driver() { return machine.driver; }
  printer::VirtualPrinter& printer() { return machine.printer; }
  machine::VirtualMachine machine;
};

// What is open in the driver when the call comes.
struct Mode {
  const char* name;
  // A plain function pointer is enough because the lambdas in kModes capture nothing; a capturing
  // one would not convert.
  void (*open)(Bench&);
};

// Returns void because ASSERT_EQ needs that. A failed ASSERT leaves only this function: the mode
// that called it, and then the run, carry on with the test already marked as failed.
void start(Bench& bench) {
  CfStartArguments arguments;
  arguments.port = 1;
  ASSERT_EQ(cf_start(bench.driver(), arguments), CFR_OK);
}

// Modes do not build on one another. Each starts from its own Bench, so every mode that needs a
// session calls start itself.
const std::vector<Mode> kModes = {
    {"no session", [](Bench&) {}},
    {"session", start},
    {"receipt open",
     [](Bench& b) {
       start(b);
       ASSERT_EQ(cf_begin_receipt(b.driver(), 0), CFR_OK);
       // Puts one line on the receipt, so calls that need something already sold can get past that
       // guard.
       ASSERT_EQ(cf_sell_item(b.driver(), 1, "Chleb razowy", 'A', "szt", 450, 1000, -1), CFR_OK);
     }},
    {"order slip open",
     [](Bench& b) {
       start(b);
       ASSERT_EQ(cf_begin_slip(b.driver(), SlipKind::order, "Stolik 4", "Kelner 2"), CFR_OK);
     }},
    {"return slip open",
     [](Bench& b) {
       start(b);
       ASSERT_EQ(cf_begin_slip(b.driver(), SlipKind::return_goods, "Zwrot", "Kasa 1"), CFR_OK);
     }},
    {"goods batch open",
     [](Bench& b) {
       start(b);
       std::int32_t first = 1, last = 2;
       ASSERT_EQ(cf_begin_goods(b.driver(), &first, &last), CFR_OK);
     }},
    {"drawer device selected",
     [](Bench& b) {
       start(b);
       ASSERT_EQ(cf_def_drawer(b.driver(), 1, 0), CFR_OK);
     }},
};

// What the printer does wrong from just before the call on.
struct Fault {
  // Goes into the recorded place and so into failure messages; keep the names distinct to tell
  // situations apart.
  const char* name;
  void (*arm)(printer::VirtualPrinter&);
};

// Fixing the condition and its value as template arguments gives each table entry a function of
// the signature Fault::arm wants, without a lambda for each.
template <Condition condition, bool on>
void set_condition(printer::VirtualPrinter& p) {
  p.set_condition(condition, on);
}

// Picks the command by its place in the sequence, whereas nak below picks it by its code. That
// reaches failures partway through an exchange: occurrence 2 lets the first command through and
// spoils the next. The amount is 0 unless an entry gives one, as the power loss does with 200.
template <FaultTarget target, std::uint32_t occurrence, FaultPoint point, FaultAction action,
          std::uint32_t amount = 0>
void plan(printer::VirtualPrinter& p) {
  FaultPlan fault;
  fault.target = target;
  fault.occurrence = occurrence;
  fault.point = point;
  fault.action = action;
  fault.amount = amount;
  p.arm_fault(fault);
}

template <std::uint8_t command>
void nak(printer::VirtualPrinter& p) {
  p.set_nak(command, true);
}

// The entry without a fault must stay first, because collect takes kFaults.front() for the calls
// with one argument too many. Each entry added here is run in every mode with every argument list
// of each function that checks its arguments, so the cost grows by that product.
const std::vector<Fault> kFaults = {
    {"none", [](printer::VirtualPrinter&) {}},
    {"paper out", [](printer::VirtualPrinter& p) { p.set_paper_out(true); }},
    {"silent", [](printer::VirtualPrinter& p) { p.set_silent(true); }},
    {"CTS low", [](printer::VirtualPrinter& p) { p.set_cts(false); }},
    {"NAK to every command",
     [](printer::VirtualPrinter& p) {
       // The counter is an int because a std::uint8_t wraps from 255 to 0 and would never reach
       // 256.
       for (int code = 0; code < 256; ++code) p.set_nak(static_cast<std::uint8_t>(code), true);
     }},
    {"busy printing", [](printer::VirtualPrinter& p) { p.set_print_time_all(300 * emu::kSecond); }},
    {"not initialised", set_condition<Condition::initialised, false>},
    {"not service-initialised", set_condition<Condition::service_initialised, false>},
    {"service block A", set_condition<Condition::service_block_a, true>},
    {"service block B", set_condition<Condition::service_block_b, true>},
    {"service block C", set_condition<Condition::service_block_c, true>},
    {"display fault", set_condition<Condition::display_fault, true>},
    {"printer fault", set_condition<Condition::printer_fault, true>},
    {"printer fault B", set_condition<Condition::printer_fault_b, true>},
    {"hardware fault", set_condition<Condition::hardware_fault, true>},
    {"low battery", set_condition<Condition::low_battery, true>},
    {"paper out B", set_condition<Condition::paper_out_b, true>},
    {"transaction pending", [](printer::VirtualPrinter& p) { p.set_transaction_pending(true); }},
    {"shift pending", [](printer::VirtualPrinter& p) { p.set_shift_pending(true); }},
    {"no tax rate",
     [](printer::VirtualPrinter& p) {
       p.set_tax_rates({0xFF, 0xFF, 0xFF, 0xFF});
     }},
    {"tax rate above 99 %",
     [](printer::VirtualPrinter& p) {
       p.set_tax_rates({23, 8, 200, 0});
     }},
    {"next item refused", [](printer::VirtualPrinter& p) { p.refuse_next_item(); }},
    {"reply garbled", [](printer::VirtualPrinter& p) { p.garble_next(4); }},
    {"reply short", [](printer::VirtualPrinter& p) { p.shorten_next_reply(1); }},
    {"transaction pending, its cancel refused",
     [](printer::VirtualPrinter& p) {
       // Both settings are needed together. A pending transaction alone leaves its cancel free to
       // succeed, and a refused cancel alone has no pending transaction to act on.
       p.set_transaction_pending(true);
       p.set_nak(cmd::kCancel, true);
     }},
    {"NAK to ESC *", nak<cmd::kReset>},
    {"NAK to ESC F", nak<cmd::kOptionF>},
    {"NAK to ESC t", nak<cmd::kOptionT>},
    {"NAK to ESC 5", nak<cmd::kClockRead>},
    {"NAK to ESC 6", nak<cmd::kClockChange>},
    {"NAK to ESC f", nak<cmd::kLastTransaction>},
    {"NAK to ESC p", nak<cmd::kTaxRates>},
    {"NAK to ESC C", nak<cmd::kPosition>},
    {"NAK to ESC 0x20", nak<cmd::kOpenNumbered>},
    {"NAK to ESC 0x21", nak<cmd::kOpen>},
    {"NAK to ESC 0x06", nak<cmd::kLine>},
    {"NAK to ESC 0x1B", nak<cmd::kDiscount>},
    {"NAK to ESC 0x07", nak<cmd::kEndOfLines>},
    {"NAK to ESC 0x09", nak<cmd::kTextLine>},
    {"NAK to ESC $", nak<cmd::kClose>},
    {"NAK to ESC #", nak<cmd::kCancel>},
    {"NAK to ESC %", nak<cmd::kShiftEnd>},
    {"NAK to ESC &", nak<cmd::kStateReport>},
    {"NAK to ESC 0x22", nak<cmd::kReport>},
    {"NAK to ESC (", nak<cmd::kPeriodDetailed>},
    {"NAK to ESC )", nak<cmd::kPeriodSummary>},
    {"NAK to ESC s", nak<cmd::kDocument>},
    {"NAK to ESC Q", nak<cmd::kEndOfDocument>},
    {"NAK to ESC ?", nak<cmd::kGoodsBatch>},
    {"NAK to ESC R", nak<cmd::kDisplayBegin>},
    {"NAK to ESC S", nak<cmd::kDisplayEnd>},
    {"NAK to ESC W (drawer 1)", nak<cmd::kDrawerBase + 1>},
    {"first command NAKed",
     plan<FaultTarget::any_command, 1, FaultPoint::before_ack, FaultAction::nak>},
    {"second command NAKed",
     plan<FaultTarget::any_command, 2, FaultPoint::before_ack, FaultAction::nak>},
    {"third command NAKed",
     plan<FaultTarget::any_command, 3, FaultPoint::before_ack, FaultAction::nak>},
    {"first answer lost",
     plan<FaultTarget::any_command, 1, FaultPoint::before_ack, FaultAction::drop>},
    {"silent from the second command",
     plan<FaultTarget::any_command, 2, FaultPoint::before_ack, FaultAction::silence>},
    {"power lost at the first command",
     plan<FaultTarget::any_command, 1, FaultPoint::carried_out, FaultAction::power_loss, 200>},
};

// The argument lists a function is called with: its usual one first, then those that
// reach its own refusals.
using Arguments = std::vector<HostValue>;

// Builds one argument per class in the row's order; for classes text, letter and n16 that gives
// "Chleb razowy", "A" and 1. Functions for which these values do not fit have their own entry in
// kArguments.
Arguments usual_arguments(const HostFunction& function) {
  const ArgList& classes = host_function_arguments(function);
  Arguments arguments;
  for (std::size_t n = 0; n < classes.count; ++n) {
    // There is no default, so a class without a case adds nothing. The list would then be one
    // short and the call would be refused for its argument count.
    switch (classes.classes[n]) {
      case ArgClass::n16:
      case ArgClass::n32:
        arguments.push_back(HostValue::num(1));
        break;
      case ArgClass::text:
        arguments.push_back(HostValue::txt("Chleb razowy"));
        break;
      case ArgClass::letter:
        arguments.push_back(HostValue::txt("A"));
        break;
      case ArgClass::out_n16:
      case ArgClass::out_n32:
        // Starts at 0 and not -1, so that record can tell a -1 written by the call from one that
        // was passed in.
        arguments.push_back(HostValue::ref_num(0));
        break;
      case ArgClass::inout_n32:
        arguments.push_back(HostValue::ref_num(1));
        break;
      case ArgClass::out_text:
        arguments.push_back(HostValue::ref_txt(""));
        break;
    }
  }
  return arguments;
}

HostValue n(std::int32_t v) {
  return HostValue::num(v);
}
HostValue t(std::string v) {
  return HostValue::txt(std::move(v));
}
// The starting 0 matters to record, which ignores an output that was already -1 before the call.
HostValue out() {
  return HostValue::ref_num(0);
}
HostValue out_text() {
  return HostValue::ref_txt("");
}

// Makes 16 arguments: seven here, eight zeros from the loop and a closing text. The number has to
// match the row, or the run would only exercise the refusal of a wrong argument count.
Arguments start_arguments() {
  Arguments a = {t(""), n(0), n(1), n(0), n(0), t(""), t("")};
  for (int i = 0; i < 8; ++i) a.push_back(n(0));
  a.push_back(t(""));
  return a;
}

// Leaves open just the two values the tables vary: rate "Z" and price 0 are there to reach
// refusals that "A" with 450 does not.
Arguments line(const char* rate, std::int32_t price) {
  return {n(1), t("Chleb razowy"), t(rate), t("szt"), n(price), n(1000), n(-1)};
}

// The range starts on 10 January 2025 and ends in the same month, so 12 gives dates in order and 9
// gives an end before the start.
Arguments dates(std::int16_t to_day) {
  return {n(2025), n(1), n(10), n(2025), n(1), n(to_day)};
}

// The functions whose usual arguments are not the made-up ones, and those with
// refusals of their own.
const std::map<std::string, std::vector<Arguments>, std::less<>> kArguments = {
    {"CFSTART", {start_arguments()}},
    {"CFPARMESSA", {{n(771), out_text(), out_text()}}},
    {"CFDEFPOS", {{n(2), n(3), t("Jan")}, {n(0), n(3), t("Jan")}}},
    {"CFDEFTIME", {{n(12), n(30)}, {n(23), n(59)}, {n(24), n(0)}}},
    {"CFLINETICK", {line("A", 450), line("Z", 450), line("A", 0)}},
    {"CFSTORNOLI", {line("A", 450), line("Z", 450), line("A", 0)}},
    {"CFENDTICKE", {{n(0), n(0), n(1), n(1000)}, {n(100), n(0), n(1), n(1000)}}},
    {"CFBEGINPLU", {{HostValue::ref_num(1), HostValue::ref_num(2)}}},
    {"CFDEFPLU", {{n(1), t("Chleb razowy"), t("A")}, {n(1), t("Chleb razowy"), t("Z")}}},
    {"CFPRDETAIL", {dates(12), dates(9)}},
    {"CFPRGLOBAL", {dates(12), dates(9)}},
    {"CFLINEORD",
     {{n(0), t(""), t("x"), t("Zupa dnia"), t("")}, {n(3), t(""), t(""), t(""), t("")}}},
    {"CFLINERET", {{n(0), t(""), t("x"), t("Kubek"), t("")}, {n(3), t(""), t(""), t(""), t("")}}},
    {"CFPARDRAWE", {{n(1), out_text(), out()}, {n(2), out_text(), out()}}},
    {"CFDEFDRAWE", {{n(1), n(0)}, {n(2), n(0)}}},
    {"CFDRAWEROP", {{n(1)}, {n(4)}}},
    {"CFDRAWERIS", {{n(1), out()}, {n(4), out()}}},
    {"CFPARDISPL",
     {{n(0), out_text(), out(), out(), out_text(), out(), out()},
      {n(1), out_text(), out(), out(), out_text(), out(), out()}}},
};

// A kArguments entry replaces the generated list and does not add to it. Its first list must be
// valid in number and kind, because collect extends that one to make the call with an argument too
// many.
std::vector<Arguments> argument_lists(const HostFunction& function) {
  const auto found = kArguments.find(host_function_name(function));
  if (found != kArguments.end()) return found->second;
  return {usual_arguments(function)};
}

// The results a row's returns text names: the number that starts each clause.
std::set<CfResult> listed_results(std::string_view returns) {
  std::set<CfResult> results;
  while (!returns.empty()) {
    // For the last clause find gives npos, and substr then takes all that is left.
    const std::size_t end = returns.find("; ");
    const std::string_view clause = returns.substr(0, end);
    int value = 0;
    // from_chars works on the view without a terminator, accepts a leading minus and stops at the
    // first character that is not a digit. The text "0 done; -2 refused; otherwise none" thus
    // yields 0 and -2. A leading space would make a clause fail to parse.
    const auto [at, error] = std::from_chars(clause.data(), clause.data() + clause.size(), value);
    // Without this check a clause that starts with a word would add 0, the value it was
    // initialised with.
    if (error == std::errc{}) results.insert(static_cast<CfResult>(value));
    // Skips the two characters of the separator. An empty view after the last clause ends the
    // loop.
    returns = end == std::string_view::npos ? std::string_view{} : returns.substr(end + 2);
  }
  return results;
}

// Where a result or code was first seen.
struct Seen {
  // These maps are filled with emplace, which keeps an existing entry, so the text names the first
  // situation that gave the value.
  std::map<CfResult, std::string> results;
  std::map<ErrorCode, std::string> errors;
  std::map<std::size_t, std::string> output_left_minus_one;  // by argument index
};

class Reference : public ::testing::Test {
 protected:
  // The local static runs collect on first use and keeps its map for the whole process, so the
  // sweep is paid for once whichever test comes first. The tests only read it.
  static std::map<std::string, Seen, std::less<>>& seen() {
    static std::map<std::string, Seen, std::less<>> collected = collect();
    return collected;
  }

 private:
  // Files one finished call under its function. Results, errors and outputs follow different
  // rules: a call with wrong arguments contributes its error code but neither its result nor its
  // outputs.
  static void record(Seen& seen, const HostFunction& function, const std::string& where,
                     const Arguments& given, const FakeHost& host, ErrorCode error,
                     bool wrong_arguments) {
    // A call that gives the host no result is recorded as -999, so it shows up as an unlisted
    // result.
    const CfResult result = host.result.value_or(-999);
    // The -2 of a call with the wrong arguments is the same for every function; the
    // reference says so once.
    if (!wrong_arguments) seen.results.emplace(result, where);
    // Recorded even for wrong arguments, so a row has to list the code which that refusal leaves.
    if (error != CFE_NONE) seen.errors.emplace(error, where);
    // Only failed calls count for the outputs, since -1 after a success may be an ordinary value.
    if (result == CFR_OK || wrong_arguments) return;
    const ArgList& classes = host_function_arguments(function);
    for (std::size_t i = 0; i < classes.count && i < host.args.size(); ++i) {
      const ArgClass cls = classes.classes[i];
      // Only pure outputs are examined; an inout number may hold the caller's own value. Comparing
      // with the given value makes sure the call itself wrote the -1.
      if ((cls == ArgClass::out_n16 || cls == ArgClass::out_n32) && host.args[i].number == -1 &&
          given[i].number != -1) {
        seen.output_left_minus_one.emplace(i, where);
      }
    }
  }

  static void run(Seen& seen, const HostFunction& function, const Mode& mode, const Fault& fault,
                  const Arguments& arguments, bool wrong_arguments) {
    // A new bench for each run keeps a fault, an open receipt or an old error code from leaking
    // into the next one.
    Bench bench;
    mode.open(bench);
    fault.arm(bench.printer());
    FakeHost host(arguments);
    call_host_function(bench.driver(), function, host);
    // Reads like "receipt open, paper out, arguments 7". The number is the length of the list, so
    // two lists of equal length for one function cannot be told apart by it.
    const std::string where = std::string(mode.name) + ", " + fault.name + ", arguments " +
                              std::to_string(arguments.size());
    record(seen, function, where, arguments, host, bench.driver().state.last_error,
           wrong_arguments);
  }

  // The seven modes and 58 faults make 406 runs for each argument list. A function with three
  // lists, such as CFLINETICK, gets 1218, and seven more with an extra argument.
  static std::map<std::string, Seen, std::less<>> collect() {
    std::map<std::string, Seen, std::less<>> all;
    for (std::size_t i = 0; i < host_function_count(); ++i) {
      const HostFunction& function = host_function_at(i);
      // The tests skip the same functions. The two conditions must agree, because at() throws for
      // a name that has no entry here.
      if (!host_function_checks_arguments(function)) continue;
      // References into a std::map survive later insertions, so this one holds for all the runs
      // below.
      Seen& seen = all[std::string(host_function_name(function))];
      const std::vector<Arguments> lists = argument_lists(function);
      for (const Mode& mode : kModes) {
        for (const Fault& fault : kFaults) {
          for (const Arguments& arguments : lists) {
            run(seen, function, mode, fault, arguments, false);
          }
        }
        // Lengthening a valid list by one leaves the count as the thing that is wrong. This runs
        // once per mode and without a fault, since it is there to collect the error code of the
        // refusal.
        Arguments one_too_many = lists.front();
        one_too_many.push_back(HostValue::nil());
        run(seen, function, mode, kFaults.front(), one_too_many, true);
      }
    }
    return all;
  }
};

// Used only in failure messages. Codes are joined by single spaces in row order, and a row without
// codes gives an empty text.
std::string codes_text(const HostFunctionDoc& doc) {
  std::string text;
  for (std::size_t i = 0; i < host_error_count(doc); ++i) {
    text += (text.empty() ? "" : " ") + std::to_string(doc.errors[i].code);
  }
  return text;
}

// Compares two sets in both directions. A code that was seen but is not listed is reported with
// the situation that first gave it; a listed code that was never seen has no situation to name, so
// either the row is out of date or the tables do not reach it.
TEST_F(Reference, EveryErrorACallGivesIsListedAndEveryListedOneIsGiven) {
  for (std::size_t i = 0; i < host_function_count(); ++i) {
    const HostFunction& function = host_function_at(i);
    if (!host_function_checks_arguments(function)) continue;
    const std::string name(host_function_name(function));
    const HostFunctionDoc& doc = host_function_doc(function);
    const Seen& found = seen().at(name);
    std::set<ErrorCode> listed;
    // The loop is bounded by host_error_count and not by the size of doc.errors, as elsewhere when
    // the codes are read.
    for (std::size_t e = 0; e < host_error_count(doc); ++e) listed.insert(doc.errors[e].code);
    for (const auto& [code, where] : found.errors) {
      EXPECT_TRUE(listed.contains(code))
          << name << " gives " << code << " (" << where << "); its row lists " << codes_text(doc);
    }
    for (ErrorCode code : listed) {
      EXPECT_TRUE(found.errors.contains(code))
          << name << " lists " << code << ", which no situation gives";
    }
  }
}

TEST_F(Reference, EveryResultACallGivesIsListedAndEveryListedOneIsGiven) {
  for (std::size_t i = 0; i < host_function_count(); ++i) {
    const HostFunction& function = host_function_at(i);
    if (!host_function_checks_arguments(function)) continue;
    const std::string name(host_function_name(function));
    const HostFunctionDoc& doc = host_function_doc(function);
    const Seen& found = seen().at(name);
    // Calls with wrong arguments were left out of the recorded results. A row that lists -2
    // therefore needs a call with the right number and kinds of arguments that still returns it.
    const std::set<CfResult> listed = listed_results(doc.returns);
    for (const auto& [result, where] : found.results) {
      EXPECT_TRUE(listed.contains(result)) << name << " returns " << result << " (" << where
                                           << "); its row says \"" << doc.returns << "\"";
    }
    for (CfResult result : listed) {
      EXPECT_TRUE(found.results.contains(result))
          << name << " lists the result " << result << ", which no situation gives";
    }
  }
}

// The meaning of an output, following "as NAME" to the argument it refers to.
std::string_view output_meaning(const HostFunctionDoc& doc, std::size_t index) {
  const std::string_view meaning = doc.arguments[index].meaning;
  constexpr std::string_view kAs = "@number, as ";
  // Most of the work is for outputs described by reference: "@number, as width" gives the meaning
  // of the argument named "width". Other texts are returned unchanged.
  if (!meaning.starts_with(kAs)) return meaning;
  for (const HostArgumentDoc& argument : doc.arguments) {
    // Everything after the prefix must equal the name. The empty check keeps unused slots from
    // matching a text that ends right after the prefix.
    if (!argument.name.empty() && argument.name == meaning.substr(kAs.size())) {
      return argument.meaning;
    }
  }
  // With no such argument the text itself is returned, so the search for -1 is made in it and
  // normally fails, which exposes the broken reference. Only one step is followed, so a reference
  // to another reference is not resolved.
  return meaning;
}

// An output a failing call sets to -1 says so.
TEST_F(Reference, AnOutputAFailureSetsToMinusOneSaysSo) {
  for (std::size_t i = 0; i < host_function_count(); ++i) {
    const HostFunction& function = host_function_at(i);
    if (!host_function_checks_arguments(function)) continue;
    const std::string name(host_function_name(function));
    const HostFunctionDoc& doc = host_function_doc(function);
    for (const auto& [index, where] : seen().at(name).output_left_minus_one) {
      // Works in one direction only: a row that mentions -1 passes even if no run left the output
      // at that value. The message quotes the argument's own text, not the one it refers to.
      EXPECT_NE(output_meaning(doc, index).find("-1"), std::string_view::npos)
          << name << " argument " << index + 1 << " is left at -1 (" << where << "): \""
          << doc.arguments[index].meaning << "\"";
    }
  }
}

}  // namespace
}  // namespace fpdrv
