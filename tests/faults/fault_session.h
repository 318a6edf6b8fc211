// The operations a till runs, as tables of driver calls, and the checks a till depends on
// after each call with faults planned in the printer. Shared by the fault matrix and the
// soak.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/fiscal/display.h"
#include "driver/fiscal/goods_and_slips.h"
#include "driver/fiscal/receipt.h"
#include "driver/fiscal/reports.h"
#include "driver/fiscal/session_start.h"
#include "driver/link/settle.h"
#include "printer/fault_plan.h"
#include "tests/support/machine_fixture.h"

namespace fpdrv::testing {

using printer::FaultAction;
using printer::FaultPlan;
using printer::FaultPoint;
using printer::FaultTarget;

inline constexpr emu::Nanos kMs = emu::kMillisecond;

// One host call of an operation, with the errors it may answer under faults and the waits
// it makes for a busy printer (their time-outs, in ms).
struct Step {
  const char* name;
  CfResult (*call)(Driver&);
  std::vector<ErrorCode> errors;
  bool may_answer_not_open = false;  // -1: the batch or slip it belongs to is not open
  std::int64_t wait_budget_ms = 0;
};

struct Operation {
  const char* name;
  bool in_session;  // run after a session start (otherwise it is the session start)
  std::vector<Step> steps;
};

// Errors of the printer re-check and of the status judgements.
inline std::vector<ErrorCode> judgement_errors(std::initializer_list<ErrorCode> more = {}) {
  std::vector<ErrorCode> errors = {CFE_NO_PAPER,     CFE_PRINTER_LINK,    CFE_NOT_SERVICED,
                                   CFE_DISPLAY_LINK, CFE_NOT_INITIALISED, CFE_LOW_BATTERY,
                                   CFE_OTHER};
  errors.insert(errors.end(), more);
  return errors;
}

// A recovery waits up to 240 s for the printer, a session start up to 195 s.
inline constexpr std::int64_t kRecheckWaitMs = 240'000;

inline const std::vector<Operation>& operations() {
  static const std::vector<Operation> kOperations = {
      {"start",
       false,
       {{"CFSTART",
         [](Driver& d) {
           CfStartArguments arguments;
           arguments.port = 1;
           return cf_start(d, arguments);
         },
         judgement_errors({CFE_BAD_TAX_RATE}), false, 195'000}}},
      {"receipt",
       true,
       {{"CFBEGINTIC", [](Driver& d) { return cf_begin_receipt(d, 0); }, judgement_errors(), false,
         kRecheckWaitMs + 45'000},
        {"CFLINETICK",
         [](Driver& d) { return cf_sell_item(d, 1, "Chleb razowy", 'A', "szt", 450, 2000, -1); },
         {CFE_PRINTER_LINK, CFE_ITEM_NOT_SALEABLE, CFE_NO_PAPER, CFE_FISCAL_HARDWARE,
          CFE_RECEIPT_NOT_OPEN}},
        {"CFSTORNOLI",
         [](Driver& d) { return cf_storno_item(d, 1, "Chleb razowy", 'A', "szt", 450, 1000, -1); },
         {CFE_PRINTER_LINK, CFE_ITEM_NOT_SALEABLE, CFE_NO_PAPER, CFE_FISCAL_HARDWARE,
          CFE_RECEIPT_NOT_OPEN}},
        {"CFENDTICKE",
         [](Driver& d) { return cf_end_receipt(d, 10, 7, 1000); },
         {CFE_PRINTER_LINK, CFE_OTHER, CFE_RECEIPT_NOT_OPEN}}}},
      {"report",
       true,
       {{"CFPRINTSTA", [](Driver& d) { return cf_print_state(d); }, judgement_errors(), false,
         kRecheckWaitMs + 155'000}}},
      {"slip",
       true,
       {{"CFBEGINORD",
         [](Driver& d) { return cf_begin_slip(d, SlipKind::order, "Stolik 4", "Kelner 2"); },
         {}},
        {"CFLINEORD",
         [](Driver& d) { return cf_slip_line(d, SlipKind::order, 0, "", "Zupa dnia"); },
         {},
         true},
        {"CFENDORDER", [](Driver& d) { return cf_end_slip(d, SlipKind::order); },
         judgement_errors(), true, kRecheckWaitMs + 15'000}}},
      {"display",
       true,
       {{"CFDSPTEXT",
         [](Driver& d) { return cf_display_text(d, "Witamy", "Zapraszamy"); },
         {CFE_DISPLAY_LINK}}}},
      {"goods",
       true,
       {{"CFBEGINPLU",
         [](Driver& d) {
           std::int32_t first = 1, last = 2;
           return cf_begin_goods(d, &first, &last);
         },
         judgement_errors(), false, kRecheckWaitMs},
        {"CFDEFPLU",
         [](Driver& d) { return cf_def_goods(d, 1, "Chleb razowy", 'A'); },
         {CFE_PRINTER_LINK},
         true},
        {"CFDEFPLU",
         [](Driver& d) { return cf_def_goods(d, 2, "Bułka", 'B'); },
         {CFE_PRINTER_LINK},
         true},
        {"CFENDPLU",
         [](Driver& d) { return cf_end_goods(d); },
         {CFE_PRINTER_LINK, CFE_OTHER},
         true,
         155'000}}},
  };
  return kOperations;
}

// What a fault-free run of an operation sends: how often each command byte is carried
// to the printer, how many goods records, and each step's duration and command count.
struct Census {
  std::array<std::uint32_t, 256> commands{};
  std::uint32_t goods_records = 0;
  std::vector<emu::Nanos> step_duration;
  std::vector<std::uint32_t> step_commands;
};

// One machine with the printer on COM1 and an optional session (start_session()), and
// the printer's counts of what it received.
class Till : public MachineOnCom1 {
 public:
  // Counts what the printer receives, with plans that never fire.
  void arm_counters() {
    for (int code = 0; code < 256; ++code) {
      FaultPlan plan;
      plan.command = static_cast<std::uint8_t>(code);
      plan.occurrence = printer::kMaxFaultOccurrence;
      ASSERT_FALSE(printer().arm_fault(plan));
    }
    FaultPlan records;
    records.target = FaultTarget::goods_record;
    records.point = FaultPoint::carried_out;
    records.action = FaultAction::silence;
    records.occurrence = printer::kMaxFaultOccurrence;
    ASSERT_FALSE(printer().arm_fault(records));
  }
  std::uint32_t counted_commands() const {
    std::uint32_t total = 0;
    for (const auto& armed : machine.printer.armed_faults()) {
      if (armed.plan.target == FaultTarget::command) total += armed.seen;
    }
    return total;
  }
};

inline const Census& census(std::size_t operation_index) {
  static std::vector<std::unique_ptr<Census>> cache(operations().size());
  auto& entry = cache[operation_index];
  if (entry) return *entry;
  entry = std::make_unique<Census>();
  const Operation& op = operations()[operation_index];
  Till till;
  if (op.in_session) till.start_session();
  till.arm_counters();
  for (const Step& step : op.steps) {
    const emu::Nanos start = till.pc().now();
    const std::uint32_t before = till.counted_commands();
    EXPECT_EQ(step.call(till.driver()), CFR_OK) << op.name << " " << step.name;
    entry->step_duration.push_back(till.pc().now() - start);
    entry->step_commands.push_back(till.counted_commands() - before);
  }
  for (const auto& armed : till.printer().armed_faults()) {
    if (armed.plan.target == FaultTarget::command) {
      entry->commands[armed.plan.command] = armed.seen;
    } else {
      entry->goods_records = armed.seen;
    }
  }
  return *entry;
}

// Every command the operation sent, by byte and occurrence, and every goods record it
// sent: where a plan can fire (its point and action still to be chosen).
inline std::vector<FaultPlan> fault_targets(const Census& counted) {
  std::vector<FaultPlan> targets;
  for (int code = 0; code < 256; ++code) {
    for (std::uint32_t k = 1; k <= counted.commands[static_cast<std::size_t>(code)]; ++k) {
      FaultPlan plan;
      plan.command = static_cast<std::uint8_t>(code);
      plan.occurrence = k;
      targets.push_back(plan);
    }
  }
  for (std::uint32_t k = 1; k <= counted.goods_records; ++k) {
    FaultPlan plan;
    plan.target = FaultTarget::goods_record;
    plan.occurrence = k;
    targets.push_back(plan);
  }
  return targets;
}

// The longest a step may take under any single planned fault: its fault-free time, its
// waits for the printer, and a time-out (two writes of 5 s) for every command it sends.
inline emu::Nanos step_bound(const Step& step, emu::Nanos fault_free, std::uint32_t commands) {
  return fault_free + step.wait_budget_ms * kMs + (step.wait_budget_ms > 0 ? 6'000 * kMs : 0) +
         static_cast<emu::Nanos>(commands + 2) * 11'000 * kMs;
}

// The checks of one call: a result it may give with a matching last error, and its time.
inline void check_call(const Step& step, CfResult result, const DriverState& state, emu::Nanos took,
                       emu::Nanos bound) {
  SCOPED_TRACE(step.name);
  EXPECT_LE(took, bound) << "took " << took / kMs << " ms";
  switch (result) {
    case CFR_OK:
      EXPECT_EQ(state.last_error, CFE_NONE);
      break;
    case CFR_NO_SESSION:
      EXPECT_TRUE(step.may_answer_not_open) << "-1";
      EXPECT_EQ(state.last_error, CFE_NONE);
      break;
    case CFR_FAILED:
      EXPECT_NE(std::find(step.errors.begin(), step.errors.end(), state.last_error),
                step.errors.end())
          << "error 0x" << std::hex << state.last_error;
      break;
    default:
      ADD_FAILURE() << "result " << result;
  }
}

// The driver's receipt and goods flags against the printer's. They may be apart only
// when the driver cannot know better: once a call of the operation has reported a link
// failure or a refusal (the host has been told; the printer may have done the command and
// lost its answer, or may keep a receipt whose close it refused, until the next opening
// cancels it), when the printer lost its power after it had answered, or when bytes of an
// answer were changed without a line error (the driver takes what it reads).
struct FlagLeeway {
  bool failure_reported = false;
  bool power_lost = false;
  bool answer_changed = false;
  bool any() const { return failure_reported || power_lost || answer_changed; }
};

inline bool changes_answer(FaultAction action) {
  return action == FaultAction::replace || action == FaultAction::send ||
         action == FaultAction::burst;
}

inline void check_flags(const Step& step, CfResult result, Till& till, FlagLeeway& leeway) {
  SCOPED_TRACE(step.name);
  const DriverState& state = till.state();
  if (result == CFR_FAILED &&
      (state.last_error == CFE_PRINTER_LINK || state.last_error == CFE_OTHER)) {
    leeway.failure_reported = true;
  }
  const bool printer_receipt = till.printer().open_receipt() != nullptr;
  const bool printer_goods = till.printer().goods_batch_open();
  const bool apart =
      (state.receipt_open != 0) != printer_receipt || (state.goods_list_open != 0) != printer_goods;
  EXPECT_TRUE(!apart || leeway.any())
      << "driver receipt " << int{state.receipt_open} << " goods " << int{state.goods_list_open}
      << ", printer receipt " << printer_receipt << " goods " << printer_goods << ", result "
      << result << " error 0x" << std::hex << state.last_error;
}

// The actions tried at each point.
struct Variant {
  FaultAction action;
  std::uint32_t amount = 0;
  std::vector<std::uint8_t> bytes = {};
};

inline const std::vector<Variant>& variants(FaultPoint point) {
  // Several values of each timed action: shorter and longer than the printer's argument
  // time-out (500 ms) and than the driver's (5 s); bursts short, as long as a flood of a
  // few seconds, and of bytes that read as ACK or NAK.
  static const std::vector<Variant> kBeforeAck = {
      {FaultAction::drop},
      {FaultAction::nak},
      {FaultAction::silence, 300},
      {FaultAction::silence, 6000},
      {FaultAction::silence, 0},
      {FaultAction::delay, 100},
      {FaultAction::delay, 600},
      {FaultAction::delay, 5200},
      {FaultAction::delay, 6000},
      {FaultAction::delay, 12000},
      {FaultAction::replace, 0, {0x15}},
      {FaultAction::replace, 0, {0x00}},
      {FaultAction::parity_error, 1},
      {FaultAction::framing_error, 1},
      {FaultAction::send, 0, {0x06, 0x15}},
      {FaultAction::burst, 600, {0x55}},
      {FaultAction::burst, 6336, {0x55}},
      {FaultAction::burst, 40, {0x06}},
      {FaultAction::power_loss, 200},
      {FaultAction::power_loss, 3000},
      {FaultAction::power_loss, 0},
      {FaultAction::refuse_item},
  };
  static const std::vector<Variant> kInAnswer = {
      {FaultAction::drop},
      {FaultAction::silence, 300},
      {FaultAction::silence, 6000},
      {FaultAction::silence, 0},
      {FaultAction::delay, 100},
      {FaultAction::delay, 600},
      {FaultAction::delay, 6000},
      {FaultAction::replace, 0, {0xFF}},
      {FaultAction::replace, 0, {0x0A}},
      {FaultAction::parity_error, 1},
      {FaultAction::framing_error, 2},
      {FaultAction::send, 0, {0x06}},
      {FaultAction::burst, 600, {0x55}},
      {FaultAction::burst, 6336, {0x55}},
      {FaultAction::power_loss, 200},
      {FaultAction::power_loss, 3000},
  };
  static const std::vector<Variant> kCarriedOut = {
      {FaultAction::silence, 300},       {FaultAction::silence, 6000},
      {FaultAction::silence, 0},         {FaultAction::send, 0, {0x15}},
      {FaultAction::burst, 600, {0x55}}, {FaultAction::burst, 6336, {0x55}},
      {FaultAction::burst, 40, {0x06}},  {FaultAction::power_loss, 200},
      {FaultAction::power_loss, 3000},   {FaultAction::power_loss, 0},
      {FaultAction::refuse_item},
  };
  switch (point) {
    case FaultPoint::before_ack:
      return kBeforeAck;
    case FaultPoint::after_ack:
    case FaultPoint::after_reply_byte:
      return kInAnswer;
    case FaultPoint::carried_out:
      break;
  }
  return kCarriedOut;
}

inline std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// Cells where what the printer did cannot be learned: the invariant named by `check` does
// not hold there, for the reason given. A plan matches by target, point, action and an
// amount of at least min_amount.
inline constexpr std::uint8_t kRecord = 0;  // stands for a goods record in `commands`

struct Allowance {
  const char* check;
  std::vector<std::uint8_t> commands;
  std::vector<FaultPoint> points;
  std::vector<FaultAction> actions;
  std::uint32_t min_amount;
  const char* reason;
};

inline const std::vector<Allowance>& allowances() {
  using A = FaultAction;
  using P = FaultPoint;
  const std::vector<P> answer = {P::after_ack, P::after_reply_byte};
  const std::vector<P> after = {P::after_ack, P::after_reply_byte, P::carried_out};
  static const std::vector<Allowance> kAllowances = {
      {"CFPRINTSTA",
       {'&'},
       {P::before_ack},
       {A::drop, A::delay, A::burst},
       5000,
       "ACK lost or later than the time-out: the print is over when asked; no report count"},
      {"CFPRINTSTA", {'V'}, after, {A::burst}, 5000, "a flood drowns the report's ACK"},
      {"CFENDPLU",
       {'Q'},
       {P::before_ack},
       {A::drop, A::delay, A::burst},
       5000,
       "ACK lost or later than the time-out: stored, and no status shows a batch"},
      {"CFENDPLU", {'?', kRecord}, after, {A::burst}, 5000, "a flood drowns the batch end's ACK"},
      {"CFLINETICK",
       {0x06},
       {P::before_ack},
       {A::delay},
       5000,
       "the line's ACK later than the time-out: the printer counts no lines"},
      {"CFLINETICK",
       {0x06},
       {P::carried_out},
       {A::silence},
       5000,
       "status after the line unreadable in time: the doubt is kept, the call answers 514"},
      {"CFLINETICK",
       {'U'},
       {P::before_ack},
       {A::delay, A::silence},
       5000,
       "status after the line unreadable in time: the doubt is kept, the call answers 514"},
      {"CFLINETICK", {'U'}, {P::before_ack}, {A::send}, 0, "a status byte out of step"},
      {"CFLINETICK",
       {'U'},
       {P::after_ack},
       {A::burst, A::replace},
       0,
       "a status byte changed or out of step reads as item refused"},
      {"CFLINETICK",
       {0x06},
       answer,
       {A::silence},
       0,
       "the line's bytes lost after its ACK: nothing answers them"},
      {"CFDSPTEXT", {'R'}, answer, {A::silence}, 0, "display text gets no answer"},
      {"CFDSPTEXT",
       {'R'},
       {P::carried_out},
       {A::power_loss},
       0,
       "power cut after the last chunk: no later write sees DSR drop"},
      {"CFENDORDER",
       {'s'},
       answer,
       {A::silence, A::power_loss},
       0,
       "the document's bytes get no answer"},
      {"next call",
       {0x07, 0x09, 0x1B},
       {P::before_ack},
       {A::delay},
       5000,
       "the close's raw-write ACK later than the driver waits: the printer still waits for "
       "the close's next bytes, and the next call answers 514"},
  };
  return kAllowances;
}

inline bool allowed(const char* check, const std::optional<FaultPlan>& plan) {
  if (!plan || plan->target == FaultTarget::any_command) return false;
  const std::uint8_t command = plan->target == FaultTarget::goods_record ? kRecord : plan->command;
  const auto timed = [](FaultAction action) {
    return action == FaultAction::delay || action == FaultAction::silence ||
           action == FaultAction::burst || action == FaultAction::power_loss;
  };
  const auto has = [](const auto& list, auto value) {
    return std::find(list.begin(), list.end(), value) != list.end();
  };
  for (const Allowance& a : allowances()) {
    // The storno is a line like the sale.
    const std::string wanted = std::string(check) == "CFSTORNOLI" ? "CFLINETICK" : check;
    if (wanted == a.check && has(a.commands, command) && has(a.points, plan->point) &&
        has(a.actions, plan->action) && (!timed(plan->action) || plan->amount >= a.min_amount)) {
      return true;
    }
  }
  return false;
}

// What the printer shows of each reported piece of work: marks on the roll printed by the
// operation, with the step that reports it.
struct RollWork {
  const char* step;
  const char* mark;
};

inline constexpr RollWork kRollWork[] = {
    {"CFLINETICK", "\nCHLEB RAZOWY"},
    {"CFSTORNOLI", "STORNO CHLEB RAZOWY"},
    {"CFENDTICKE", "SUMA PLN"},
    {"CFPRINTSTA", "RAPORT STANU"},
    {"CFENDPLU", "ZAPROGRAMOWANE TOWARY"},
};

// Reported work is on the roll exactly once; work reported failed is not on it (unless the
// doubt is kept for the next call, or the cell is allowed).
inline bool is_line(const std::string& step) {
  return step == "CFLINETICK" || step == "CFSTORNOLI";
}

inline void check_work(const Operation& op, const std::vector<CfResult>& results,
                       const std::string& roll, Till& till, const std::optional<FaultPlan>& plan,
                       std::size_t documents_before, bool receipt_printed) {
  const bool receipt_kept = receipt_printed || till.printer().open_receipt() != nullptr;
  const bool doubt_kept = till.state().unsettled != static_cast<std::uint8_t>(Unsettled::none);
  for (std::size_t i = 0; i < op.steps.size(); ++i) {
    const std::string name = op.steps[i].name;
    for (const RollWork& work : kRollWork) {
      if (name != work.step) continue;
      // A line counts as sold only on a receipt that was printed or is still open: one the
      // printer voided (a power cut, a cancel) sold nothing, whatever it printed.
      if (is_line(work.step) && !receipt_kept) continue;
      const std::size_t on_roll = count_of(roll, work.mark);
      if (results[i] == CFR_OK) {
        EXPECT_TRUE(on_roll == 1 || allowed(work.step, plan))
            << work.step << " reported done, on the roll " << on_roll << " times\n"
            << roll;
      } else if (!doubt_kept) {
        EXPECT_TRUE(on_roll == 0 || allowed(work.step, plan))
            << work.step << " reported failed, on the roll " << on_roll << " times\n"
            << roll;
      }
    }
    if (name == "CFENDORDER") {
      const std::size_t printed = till.printer().documents().size() - documents_before;
      EXPECT_TRUE(printed == (results[i] == CFR_OK ? 1u : 0u) || allowed("CFENDORDER", plan))
          << "slip reported " << results[i] << ", printed " << printed;
    }
    if (name == "CFDSPTEXT" && results[i] == CFR_OK) {
      EXPECT_TRUE(till.printer().display_lines()[1].find("Zapraszamy") != std::string::npos ||
                  allowed("CFDSPTEXT", plan))
          << "display reported done, shows " << till.printer().display_lines()[1];
    }
  }
}

// The next call, made at once (late answers may still be on their way), finds the
// printer's true state: a healthy printer opens the receipt, or takes a line in the one it
// has open, and the driver's flags then match the printer's.
inline void check_next_call(Till& till, const std::optional<FaultPlan>& plan) {
  SCOPED_TRACE("the next call");
  till.printer().clear_faults();  // spent; a deaf or powerless printer comes back
  DriverState& state = till.state();
  if (state.session_open == 0) return;  // the start failed: the recovery starts again
  if (state.document_open) {
    EXPECT_EQ(cf_abort_document(till.driver()), CFR_OK);
  }
  settle_unsettled(till.driver());
  const bool driver_receipt = state.receipt_open != 0;
  const bool printer_receipt = till.printer().open_receipt() != nullptr;
  const CfResult result =
      driver_receipt ? cf_sell_item(till.driver(), 1, "Po awarii", 'A', "szt", 100, 1000, -1)
                     : cf_begin_receipt(till.driver(), 0);
  const bool expect_ok = !driver_receipt || printer_receipt;
  // A flood or an answer later than the driver's time-out may still be on the line: the
  // call may then fail as a link failure, never with another error.
  const bool line_still_busy =
      plan && ((plan->action == FaultAction::burst && plan->amount > 1000) ||
               (plan->action == FaultAction::delay && plan->amount > 10'000));
  const bool link_failure = result == CFR_FAILED && state.last_error == CFE_PRINTER_LINK;
  EXPECT_TRUE((result == CFR_OK) == expect_ok || (line_still_busy && link_failure) ||
              allowed("next call", plan))
      << (driver_receipt ? "CFLINETICK" : "CFBEGINTIC") << " answers " << result << " error 0x"
      << std::hex << state.last_error << std::dec << ", printer receipt " << printer_receipt;
  EXPECT_TRUE((state.receipt_open != 0) == (till.printer().open_receipt() != nullptr) ||
              allowed("next call", plan))
      << "driver receipt " << int{state.receipt_open} << ", printer "
      << (till.printer().open_receipt() != nullptr);
  if (state.receipt_open) {
    EXPECT_EQ(cf_cancel_receipt(till.driver()), CFR_OK);
  }
}

// Runs an operation with a plan armed (or none), checking every call and that no sale is
// printed twice.
inline void run_operation(Till& till, std::size_t operation_index,
                          const std::optional<FaultPlan>& plan) {
  const Operation& op = operations()[operation_index];
  const Census& counted = census(operation_index);
  // Closed receipts counted by the transaction number (a shift end resets the totals).
  const std::uint16_t transactions_before = till.printer().last_transaction();
  (void)till.printer().take_roll_text();
  const std::size_t documents_before = till.printer().documents().size();
  if (plan) {
    ASSERT_FALSE(till.printer().arm_fault(*plan));
  }
  std::vector<CfResult> results;
  bool close_succeeded = false;
  bool close_failed = false;
  FlagLeeway leeway;
  leeway.power_lost = plan && plan->action == FaultAction::power_loss;
  leeway.answer_changed = plan && changes_answer(plan->action);
  for (std::size_t i = 0; i < op.steps.size(); ++i) {
    const Step& step = op.steps[i];
    const emu::Nanos start = till.pc().now();
    const CfResult result = step.call(till.driver());
    const emu::Nanos took = till.pc().now() - start;
    check_call(step, result, till.state(), took,
               step_bound(step, counted.step_duration[i], counted.step_commands[i]));
    check_flags(step, result, till, leeway);
    results.push_back(result);
    if (std::string(step.name) == "CFENDTICKE") {
      close_succeeded = result == CFR_OK;
      close_failed = result == CFR_FAILED;
    }
  }
  EXPECT_TRUE(till.printer().armed_faults().empty()) << "the plan never fired";
  // A sale is printed at most once, and exactly once when it was reported done.
  const int printed =
      static_cast<std::uint16_t>(till.printer().last_transaction() - transactions_before);
  EXPECT_LE(printed, 1);
  if (close_succeeded) {
    EXPECT_EQ(printed, 1);
  }
  // A sale reported failed is not printed, unless an answer byte was changed without a
  // line error (a NAK or a byte out of step reads as what it is), or the printer could not
  // be asked: then the doubt is kept for the next call, which settles it first.
  if (close_failed && !leeway.answer_changed &&
      till.state().unsettled != static_cast<std::uint8_t>(Unsettled::receipt_close)) {
    EXPECT_EQ(printed, 0) << "printed, reported failed: error 0x" << std::hex
                          << till.state().last_error;
  }
  check_work(op, results, till.printer().take_roll_text(), till, plan, documents_before,
             printed == 1);
  check_next_call(till, plan);
}

// With the faults lifted, CFSTART recovers (or answers -1 for the open session), open
// documents are put away, and the next receipt prints exactly once.
inline void check_recovery(Till& till) {
  // A till's next call comes later than the printer's own argument time-out, and after
  // bytes still on the line (delayed answers included) have arrived.
  till.printer().clear_faults();
  till.pc().advance(14'000 * kMs);  // past the longest delayed answer
  CfStartArguments arguments;
  arguments.port = 1;
  const bool was_open = till.state().session_open != 0;
  const CfResult started = cf_start(till.driver(), arguments);
  EXPECT_EQ(started, was_open ? CFR_NO_SESSION : CFR_OK) << "CFSTART";
  EXPECT_EQ(till.state().last_error, CFE_NONE);
  if (till.state().receipt_open) {
    EXPECT_EQ(cf_cancel_receipt(till.driver()), CFR_OK);
  }
  if (till.state().document_open) {
    EXPECT_EQ(cf_abort_document(till.driver()), CFR_OK);
  }
  if (till.state().goods_list_open) {
    // A batch the printer lost with its power is reported lost, and no longer open.
    const CfResult ended = cf_end_goods(till.driver());
    EXPECT_TRUE(ended == CFR_OK || (ended == CFR_FAILED && till.state().goods_list_open == 0 &&
                                    !till.printer().goods_batch_open()));
  }

  // The next call asks first what an earlier one could not learn.
  settle_unsettled(till.driver());
  EXPECT_EQ(till.state().unsettled, static_cast<std::uint8_t>(Unsettled::none));
  const std::uint16_t transactions = till.printer().last_transaction();
  (void)till.printer().take_roll_text();
  ASSERT_EQ(cf_begin_receipt(till.driver(), 0), CFR_OK)
      << "error 0x" << std::hex << till.state().last_error;
  ASSERT_EQ(cf_sell_item(till.driver(), 1, "Kontrola po awarii", 'A', "szt", 100, 1000, -1),
            CFR_OK);
  ASSERT_EQ(cf_end_receipt(till.driver(), 0, 99, 100), CFR_OK);
  EXPECT_EQ(static_cast<std::uint16_t>(till.printer().last_transaction() - transactions), 1);
  const std::string roll = till.printer().take_roll_text();
  EXPECT_EQ(count_of(roll, "KONTROLA PO AWARII"), 1u) << roll;
  EXPECT_EQ(count_of(roll, "SUMA PLN"), 1u) << roll;
  EXPECT_EQ(till.printer().open_receipt(), nullptr);
  EXPECT_EQ(till.state().receipt_open, 0);
}

}  // namespace fpdrv::testing
