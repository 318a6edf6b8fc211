// The console's `.printer` and the C interface are two fronts on one table of controls
// (printer/controls.h): each word of the table parses in the console and through the C
// interface to the same plan, and each range is refused or taken alike at its edges.
#include "printer/controls.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "console/parser.h"
#include "console/printer_command.h"
#include "fpdrv/fpdrv.h"
#include "tests/printer/printer_bench.h"

namespace fpdrv::console {
namespace {

using printer::ControlId;
using printer::ControlParam;
using printer::ParamKind;
using printer::testing::PrinterBench;

// Runs the text as if it had been typed after `.printer`, through the console's own line parser,
// so quoting and number forms are tested too. No value means that the command was taken; otherwise
// the value is the console's refusal.
std::optional<std::string> console_apply(PrinterBench& bench, const std::string& arguments) {
  return apply_printer_command(bench.printer, parse_line(".printer " + arguments).words);
}

// One virtual session serves a whole test, while the console side gets a new PrinterBench on each
// turn of a loop. What one turn sets in the session is still there in the next, which is why the
// tests that arm faults clear the session's faults first.
class Library : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(fpdrv_open_virtual(&session_, nullptr), FPDRV_OK); }
  void TearDown() override { fpdrv_close(session_); }
  std::string faults() {
    const char* text = nullptr;
    EXPECT_EQ(fpdrv_printer_faults(session_, &text, nullptr), FPDRV_OK);
    return text;
  }
  fpdrv_session* session_ = nullptr;
};

// The arguments of an action, as console words and as the plan's fields.
struct ActionArgs {
  // Starts with a space when there are arguments, as in " 0x41", so it can be put straight behind
  // the action's name; empty for an action without parameters.
  std::string words;
  // Stays 0 when the action has no number. With two number parameters the later one would win,
  // since a plan carries one amount.
  std::uint32_t amount = 0;
  std::vector<std::uint8_t> bytes;
};

// Each number at its highest, each byte 0x41.
ActionArgs highest_args(const printer::FaultWord& action) {
  ActionArgs args;
  // Words and plan fields are filled in the same step, so both fronts get the same arguments in
  // the table's order. A parameter that is not a byte is taken for a number.
  for (const ControlParam& param : action.params) {
    if (param.kind == ParamKind::byte) {
      args.words += " 0x41";
      args.bytes.push_back(0x41);
    } else {
      args.words += " " + std::to_string(param.high);
      args.amount = static_cast<std::uint32_t>(param.high);
    }
  }
  return args;
}

// Goes through all pairs of a point and an action, arms each through both fronts and compares the
// outcome. A pair may be refused, but then both sides must refuse it for the same reason.
TEST_F(Library, EveryPointAndActionOfTheTableArmsTheSamePlanInTheConsole) {
  const auto points = printer::fault_points();
  const auto actions = printer::fault_actions();
  int armed = 0;
  for (std::size_t p = 0; p < points.size(); ++p) {
    for (std::size_t a = 0; a < actions.size(); ++a) {
      const ActionArgs args = highest_args(actions[a]);
      std::string point = std::string(points[p].name);
      // The 3 written here must equal plan.reply_byte below, or the two fronts would describe
      // different faults. A point without a parameter gets no number in the console and 0 in the
      // plan.
      if (!points[p].params.empty()) point += " 3";
      const std::string words =
          "at '*'#2 " + point + " " + std::string(actions[a].name) + args.words;
      SCOPED_TRACE(words);

      PrinterBench bench;
      const auto console_error = console_apply(bench, words);

      fpdrv_fault_plan plan;
      // The init goes before the assignments, which then replace its values. The target is not set
      // here, so the plan relies on the init's target being the one that goes with a command byte.
      fpdrv_fault_plan_init(&plan);
      plan.command = '*';
      plan.occurrence = 2;
      // Table indices serve directly as the C interface's numbers, here and for the action below.
      // Reordering the table without the C constants would make the console and the library arm
      // different faults.
      plan.point = static_cast<int32_t>(p);
      plan.reply_byte = points[p].params.empty() ? 0 : 3;
      plan.action = static_cast<int32_t>(a);
      plan.amount = args.amount;
      plan.byte_count = static_cast<uint32_t>(args.bytes.size());
      std::copy(args.bytes.begin(), args.bytes.end(), plan.bytes);
      // Without this, faults() could also list a plan from an earlier turn and differ from the new
      // bench's single fault.
      ASSERT_EQ(fpdrv_printer_clear_faults(session_), FPDRV_OK);
      const fpdrv_status status = fpdrv_printer_arm_fault(session_, &plan);

      // Refused alike (a NAK after the ACK, ...), or armed alike and described alike.
      ASSERT_EQ(console_error.has_value(), status != FPDRV_OK) << console_error.value_or("");
      if (status != FPDRV_OK) {
        // One reason stands behind two prefixes: "fault plan: R" from the library loses its first
        // 12 characters, and "printer at: " in front of the rest must give the console's message.
        EXPECT_EQ(*console_error, "printer at: " + std::string(fpdrv_last_detail(session_))
                                                       .substr(std::string("fault plan: ").size()));
        continue;
      }
      EXPECT_EQ(describe_faults(bench.printer), faults());
      // rfind from position 0 tests for a prefix: it gives 0 on a match at the start and npos
      // otherwise. The arguments behind the action's name are left to the comparison above.
      EXPECT_EQ(faults().rfind("at '*'#2 " + point + " " + std::string(actions[a].name), 0), 0u)
          << faults();
      ++armed;
    }
  }
  // Refused pairs leave the loop early, so without this floor the test would pass even if both
  // fronts refused everything.
  EXPECT_GT(armed, 20);
}

TEST_F(Library, TheTargetWordsArmTheSamePlanInTheConsole) {
  const auto targets = printer::fault_targets();
  // The index doubles as plan.target, so the table's order has to follow the C interface's target
  // numbers.
  for (std::size_t t = 0; t < targets.size(); ++t) {
    if (!targets[t].params.empty()) continue;  // the command byte, above
    fpdrv_fault_plan plan;
    fpdrv_fault_plan_init(&plan);
    plan.target = static_cast<int32_t>(t);
    plan.occurrence = 3;
    plan.point = FPDRV_FAULT_CARRIED_OUT;
    plan.action = FPDRV_FAULT_SILENCE;
    plan.amount = 5;
    const std::string silent =
        "at " + std::string(targets[t].name) + "#3 carried-out " +
        std::string(printer::fault_word(printer::FaultAction::silence).name) + " 5";
    SCOPED_TRACE(silent);
    PrinterBench armed;
    EXPECT_EQ(console_apply(armed, silent), std::nullopt);
    ASSERT_EQ(fpdrv_printer_clear_faults(session_), FPDRV_OK);
    ASSERT_EQ(fpdrv_printer_arm_fault(session_, &plan), FPDRV_OK);
    EXPECT_EQ(describe_faults(armed.printer), faults());
  }
}

// Each control with a number parameter, through the C function that sets it: the value
// goes in as parameter `param`, the others at their lowest.
struct RangedControl {
  ControlId id;
  std::size_t param;
  // Takes 64 bits so that values just outside a range can be handed over before a setter's own
  // type narrows them.
  std::function<fpdrv_status(fpdrv_session*, std::int64_t)> library;
};

std::vector<RangedControl> ranged_controls() {
  const auto i = [](std::int64_t v) { return static_cast<int>(v); };
  // A negative value wraps: -1 becomes 4294967295, which the setter has to refuse as too high.
  const auto u = [](std::int64_t v) { return static_cast<std::uint32_t>(v); };
  return {
      {ControlId::status, 0,
       [=](fpdrv_session* s, std::int64_t v) { return fpdrv_printer_force_status(s, i(v), 0); }},
      {ControlId::status, 1,
       [=](fpdrv_session* s, std::int64_t v) { return fpdrv_printer_force_status(s, 0, i(v)); }},
      {ControlId::tax, 3,
       [=](fpdrv_session* s, std::int64_t v) {
         return fpdrv_printer_set_tax_rates(s, 0, 0, 0, i(v));
       }},
      {ControlId::lasttx, 0,
       [=](fpdrv_session* s, std::int64_t v) {
         return fpdrv_printer_set_last_transaction(s, i(v));
       }},
      {ControlId::drawer, 0,
       [=](fpdrv_session* s, std::int64_t v) {
         // The 1 stands for closed, to match the word that console_words picks for a word
         // parameter.
         return fpdrv_printer_set_drawer_closed(s, i(v), 1);
       }},
      {ControlId::display, 0,
       [=](fpdrv_session* s, std::int64_t v) { return fpdrv_printer_set_display_kind(s, i(v)); }},
      {ControlId::print_time, 0,
       [=](fpdrv_session* s, std::int64_t v) { return fpdrv_printer_set_print_time(s, u(v)); }},
      {ControlId::garble, 0,
       [=](fpdrv_session* s, std::int64_t v) { return fpdrv_printer_garble_next(s, u(v)); }},
  };
}

// The console's words of a control with `value` as parameter `param`.
std::string console_words(const printer::Control& control, std::size_t param, std::int64_t value) {
  std::string words(control.name);
  for (std::size_t p = 0; p < control.params.size(); ++p) {
    const ControlParam& other = control.params[p];
    if (p == param) {
      words += " " + std::to_string(value);
    } else if (other.kind == ParamKind::word) {
      // The last word of the list, so the drawer control tried with 2 reads "drawer 2 closed".
      words += " " + std::string(other.words.back());
    } else {
      words += " " + std::to_string(other.low);
    }
  }
  return words;
}

TEST_F(Library, EachRangeIsTakenAndRefusedAlikeAtItsEdges) {
  for (const RangedControl& ranged : ranged_controls()) {
    const printer::Control& control = printer::control(ranged.id);
    const ControlParam& param = control.params[ranged.param];
    // A range of 0 to 255 is tried at -1, 0, 255 and 256: the two ends, which must be taken, and
    // their neighbours outside, which must not.
    for (std::int64_t value : {param.low - 1, param.low, param.high, param.high + 1}) {
      if (value < 0) continue;  // the console takes no sign
      const std::string words = console_words(control, ranged.param, value);
      SCOPED_TRACE(words);
      PrinterBench bench;
      const bool inside = value >= param.low && value <= param.high;
      const auto error = console_apply(bench, words);
      EXPECT_EQ(!error.has_value(), inside) << error.value_or("");
      EXPECT_EQ(ranged.library(session_, value), inside ? FPDRV_OK : FPDRV_ERR_INVALID_ARGUMENT);
    }
    // A value below 0 the console cannot write; the library refuses it.
    if (param.low == 0) {
      EXPECT_EQ(ranged.library(session_, -1), FPDRV_ERR_INVALID_ARGUMENT) << control.name;
    }
  }
}

// The library lists the table: every control the console offers by its usage, every
// fault word, and each parameter's range.
TEST(ControlList, TheLibraryListsTheTable) {
  const auto controls = printer::controls();
  ASSERT_EQ(fpdrv_control_count(FPDRV_LIST_CONTROLS), controls.size());
  std::vector<std::string> console_names;
  for (std::size_t c = 0; c < controls.size(); ++c) {
    EXPECT_EQ(fpdrv_control_name(FPDRV_LIST_CONTROLS, c), controls[c].name);
    EXPECT_STRNE(fpdrv_control_help(FPDRV_LIST_CONTROLS, c), "");
    ASSERT_EQ(fpdrv_control_param_count(FPDRV_LIST_CONTROLS, c), controls[c].params.size());
    for (std::size_t p = 0; p < controls[c].params.size(); ++p) {
      fpdrv_control_param info{};
      // The caller states the struct's size before the call; the end of this test shows a size of
      // 4 being refused.
      info.size = sizeof info;
      ASSERT_EQ(fpdrv_control_param_info(FPDRV_LIST_CONTROLS, c, p, &info), FPDRV_OK);
      const ControlParam& param = controls[c].params[p];
      EXPECT_EQ(info.name, param.name);
      // The C constants for parameter kinds must keep the numeric values of ParamKind.
      EXPECT_EQ(info.kind, static_cast<int32_t>(param.kind));
      EXPECT_EQ(info.low, param.low);
      EXPECT_EQ(info.high, param.high);
      ASSERT_EQ(info.word_count, param.words.size());
      for (std::size_t w = 0; w < param.words.size(); ++w) {
        EXPECT_EQ(fpdrv_control_param_word(FPDRV_LIST_CONTROLS, c, p, w), param.words[w]);
      }
      EXPECT_EQ(fpdrv_control_param_word(FPDRV_LIST_CONTROLS, c, p, param.words.size()), nullptr);
    }
    // The library may list controls that the console lacks; those are left out before the names
    // are compared, in table order, with the console's own.
    if (controls[c].in_console) console_names.emplace_back(controls[c].name);
  }
  EXPECT_EQ(console_names, printer_subcommand_names());
  const std::map<int, std::size_t> fault_lists = {
      {FPDRV_LIST_FAULT_TARGETS, printer::fault_targets().size()},
      {FPDRV_LIST_FAULT_POINTS, printer::fault_points().size()},
      {FPDRV_LIST_FAULT_ACTIONS, printer::fault_actions().size()}};
  for (const auto& [list, size] : fault_lists) EXPECT_EQ(fpdrv_control_count(list), size);
  // FPDRV_FAULT_REFUSE_ITEM has to be the highest action number, so an action added at the end of
  // the table alone makes this fail.
  EXPECT_EQ(fpdrv_control_count(FPDRV_LIST_FAULT_ACTIONS), FPDRV_FAULT_REFUSE_ITEM + 1u);
  EXPECT_STREQ(fpdrv_control_name(FPDRV_LIST_FAULT_POINTS, FPDRV_FAULT_CARRIED_OUT),
               printer::fault_word(printer::FaultPoint::carried_out).name.data());

  // Past the ends, and bad requests.
  EXPECT_EQ(fpdrv_control_count(9), 0u);
  EXPECT_EQ(fpdrv_control_name(FPDRV_LIST_CONTROLS, controls.size()), nullptr);
  EXPECT_EQ(fpdrv_control_help(-1, 0), nullptr);
  EXPECT_EQ(fpdrv_control_param_count(FPDRV_LIST_CONTROLS, controls.size()), 0u);
  fpdrv_control_param info{};
  info.size = sizeof info;
  EXPECT_EQ(fpdrv_control_param_info(FPDRV_LIST_CONTROLS, 0, 99, &info),
            FPDRV_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(fpdrv_control_param_info(FPDRV_LIST_CONTROLS, 0, 0, nullptr),
            FPDRV_ERR_INVALID_ARGUMENT);
  // Pointer and indices are good here, which leaves the short size as the one reason to refuse.
  info.size = 4;
  EXPECT_EQ(fpdrv_control_param_info(FPDRV_LIST_CONTROLS, 0, 0, &info), FPDRV_ERR_INVALID_ARGUMENT);
}

// The bare `.printer` lists the console's controls with the usage it always showed.
TEST(ControlList, TheConsoleListsItsControlsWithTheirUsage) {
  PrinterBench bench;
  const PrinterCommandOutcome listed = run_printer_command(bench.printer, {});
  // Written out instead of built from the table, so a change to a name, a usage text or the order
  // shows up here.
  EXPECT_EQ(listed.shown,
            ".printer status N VALUE|auto\n"
            ".printer nak CMD [off]\n"
            ".printer silent on|off\n"
            ".printer cts low|high\n"
            ".printer clock YYYY-MM-DD HH:MM\n"
            ".printer tax R1 R2 R3 R4\n"
            ".printer lasttx N\n"
            ".printer refuse-item [off]\n"
            ".printer paper out|ok\n"
            ".printer drawer N open|closed\n"
            ".printer display 1|2|3\n"
            ".printer pending transaction|shift\n"
            ".printer print-time MS\n"
            ".printer garble N\n"
            ".printer at CMD[#K] before-ack|after-ack|after-byte J|carried-out ACTION [ARGS]\n"
            ".printer faults\n"
            ".printer clear\n");
}

}  // namespace
}  // namespace fpdrv::console
