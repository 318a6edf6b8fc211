/*
 * Turns the printer's control tables into JSON for the page, and turns a request from the page
 * back into a typed call plus the line of text that stands for it. Going out, the param, params
 * and fault-word helpers nest to build one object. Coming in, the request's control name picks a
 * table entry, and that entry's parameter list then drives the reading of the values; the control
 * at reads a plan object instead. Readers return an error text, or nullopt when they succeed, and
 * the first error ends the reading. They fill the call as they go, so a call is complete only when
 * no error came back.
 */
#include "web/control_json.h"

#include <cstdint>
#include <cstdio>

namespace fpdrv::web {

namespace {

using nlohmann::json;
using printer::Control;
using printer::ControlCall;
using printer::ControlParam;
using printer::ControlValue;
using printer::FaultWord;
using printer::ParamKind;

// The kinds as the page names them, in ParamKind's order.
constexpr std::string_view kKindNames[] = {"number",      "word",        "command",
                                           "byte",        "date_time",   "fault_target",
                                           "fault_point", "fault_action"};
// param_json indexes the names by the kind's number, so a name too few would read past the table.
// The count is taken up to fault_action, which therefore has to stay the last kind. The check
// covers the number of names, not their order.
static_assert(std::size(kKindNames) == static_cast<std::size_t>(ParamKind::fault_action) + 1);

json param_json(const ControlParam& param) {
  // Starting from array() makes a parameter without words give [] and not null, so the page can
  // loop over it unconditionally.
  json words = json::array();
  for (std::string_view word : param.words) words.push_back(word);
  return {{"name", param.name},
          {"what", param.what},
          {"kind", kKindNames[static_cast<std::size_t>(param.kind)]},
          {"low", param.low},
          {"high", param.high},
          {"words", words},
          {"optional", param.optional},
          {"most", param.most},
          {"usage", printer::param_usage(param)}};
}

json params_json(std::span<const ControlParam> params) {
  json out = json::array();
  for (const ControlParam& param : params) out.push_back(param_json(param));
  return out;
}

// The targets, points and actions share this form. Each word carries its own parameters, so the
// page can tell which further values a chosen word needs.
json fault_words_json(std::span<const FaultWord> words) {
  json out = json::array();
  for (const FaultWord& word : words) {
    out.push_back({{"name", word.name}, {"help", word.help}, {"params", params_json(word.params)}});
  }
  return out;
}

using Error = std::optional<std::string>;

// The position of the word in the parameter's list, or -1 when it is not there. The match is
// exact, including case.
int word_index(const ControlParam& param, const std::string& word) {
  for (std::size_t i = 0; i < param.words.size(); ++i) {
    if (param.words[i] == word) return static_cast<int>(i);
  }
  return -1;
}

// The allowed words as one list for an error message, such as "open, closed".
std::string words_of(const ControlParam& param) {
  std::string text;
  for (std::string_view word : param.words) text += (text.empty() ? "" : ", ") + std::string(word);
  return text;
}

// A JSON integer that fits, or nullopt.
std::optional<std::int64_t> integer(const json& value) {
  // Unsigned first: is_number_integer() holds for unsigned numbers too, which would wrap.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    // 9223372036854775807 still fits; one more would turn negative in the cast, so it is refused.
    // A number written with a fraction, even 1.0, is held as floating point and ends at the last
    // return.
    if (number <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(number);
    return std::nullopt;
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

// A command or byte: a number, or a text of one character (a byte below 0x80).
std::optional<std::int64_t> byte_value(const json& value) {
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    // "$" gives 36. The size counts bytes, so a character that UTF-8 writes in two or more bytes
    // is refused, as is an empty text. The cast to unsigned char keeps bytes from 0x80 up from
    // comparing as negative where char is signed.
    if (text.size() == 1 && static_cast<unsigned char>(text[0]) < 0x80) {
      return static_cast<unsigned char>(text[0]);
    }
    return std::nullopt;
  }
  // A number passes here whatever its size, so 300 comes back as 300. Callers that store it in
  // eight bits must check the range first.
  return integer(value);
}

// A text goes without the quotes that dump() would add, so "open" becomes open, as it would be
// typed in the console.
std::string shown(const json& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

// One parameter's value into the call, and its words into text.
Error read_value(const ControlParam& param, const json& value, ControlValue& out, ControlCall& call,
                 std::string& text) {
  const std::string what(param.what);
  switch (param.kind) {
    case ParamKind::number:
      // A number parameter may also accept words in place of a figure. A text is looked up among
      // those words and is not parsed as digits, so "5" is refused unless it is itself one of
      // them.
      if (value.is_string()) {
        out.word = word_index(param, value.get<std::string>());
        if (out.word < 0) return what + " '" + value.get<std::string>() + "' is not a number";
      } else if (const auto number = integer(value)) {
        out.number = *number;
      } else {
        return what + " " + value.dump() + " is not a whole number";
      }
      break;
    case ParamKind::word:
      // A value that is not a text gets -1 as well, so both failures share the message below.
      out.word = value.is_string() ? word_index(param, value.get<std::string>()) : -1;
      if (out.word < 0) return what + " " + value.dump() + " is not one of " + words_of(param);
      break;
    case ParamKind::command:
    case ParamKind::byte:
      if (const auto byte = byte_value(value)) {
        out.number = *byte;
      } else {
        return what + " " + value.dump() + " is not a byte (a number or one character)";
      }
      break;
    case ParamKind::date_time: {
      // The date goes into the call's clock and not into out, because it has five parts and a
      // ControlValue is filled with a number or a word.
      printer::DateTime& clock = call.clock;
      char tail = 0;
      // The %c after the minutes catches trailing characters: "2024-05-01 12:30" converts five
      // fields, while "2024-05-01 12:30x" converts six and is refused. The widths are upper
      // limits, so a month written as 5 is read too. Whether the parts form a real date is not
      // checked here.
      if (!value.is_string() ||
          std::sscanf(value.get<std::string>().c_str(), "%4d-%2d-%2d %2d:%2d%c", &clock.year,
                      &clock.month, &clock.day, &clock.hour, &clock.minute, &tail) != 5) {
        return what + " " + value.dump() + " is not YYYY-MM-DD HH:MM";
      }
      clock.second = 0;
      break;
    }
    // The fault kinds end here, since a plan object carries them and read_plan reads them.
    default:
      return what + ": not a value";
  }
  // Reached only after a value was accepted, so the text holds no refused value.
  text += " " + shown(value);
  return std::nullopt;
}

// Matches values to parameters by position. Null stands for no values at all, which is fine when
// every parameter is optional. Surplus values are refused before any is read.
Error read_values(const Control& control, const json& values, ControlCall& call,
                  std::string& text) {
  if (!values.is_null() && !values.is_array()) return std::string("values must be an array");
  const std::size_t given = values.is_array() ? values.size() : 0;
  if (given > control.params.size()) {
    return std::string(control.name) + " takes " + std::to_string(control.params.size()) +
           " values, not " + std::to_string(given);
  }
  for (std::size_t i = 0; i < control.params.size(); ++i) {
    const ControlParam& param = control.params[i];
    // A value left off the end and a null in the middle are treated alike. An optional one leaves
    // its slot in the call untouched and adds nothing to the text.
    if (i >= given || values[i].is_null()) {
      if (!param.optional) return std::string(param.what) + " is missing";
      continue;
    }
    if (Error error = read_value(param, values[i], call.values[i], call, text)) return error;
  }
  return std::nullopt;
}

// Finds the value among the table's names and stores its position as the enum's value, so each
// table must keep the order of its enum. A value that is not a text falls through to the same
// error, which lists the valid names.
template <typename Enum>
Error fault_word(std::span<const FaultWord> table, const json& value, std::string_view what,
                 Enum& found) {
  if (value.is_string()) {
    for (std::size_t i = 0; i < table.size(); ++i) {
      if (table[i].name == value.get<std::string>()) {
        found = static_cast<Enum>(i);
        return std::nullopt;
      }
    }
  }
  std::string names;
  for (const FaultWord& word : table) names += (names.empty() ? "" : ", ") + std::string(word.name);
  return std::string(what) + " " + value.dump() + " is not one of " + names;
}

// A number of the plan, within the parameter's range (so that it fits its field).
Error plan_number(const json& plan, const char* key, const ControlParam& param,
                  std::uint32_t& out) {
  // A missing key is no error and leaves out at the value it had, which is how occurrence may be
  // omitted. The test also has to come first because operator[] on a const json needs an existing
  // key.
  if (!plan.contains(key)) return std::nullopt;
  const auto number = integer(plan[key]);
  if (!number || *number < param.low || *number > param.high) {
    return printer::out_of_range(param, plan[key].dump());
  }
  out = static_cast<std::uint32_t>(*number);
  return std::nullopt;
}

// Reads the three words first, because the target and the point decide whether a command and a
// reply byte are required, and the action decides how its values are read.
Error read_plan(const json& plan_json, printer::FaultPlan& plan) {
  if (!plan_json.is_object()) return std::string("plan must be an object");
  for (const char* key : {"target", "point", "action"}) {
    if (!plan_json.contains(key)) return std::string("plan has no ") + key;
  }
  if (Error e = fault_word(printer::fault_targets(), plan_json["target"], "target", plan.target)) {
    return e;
  }
  if (Error e = fault_word(printer::fault_points(), plan_json["point"], "point", plan.point)) {
    return e;
  }
  if (Error e = fault_word(printer::fault_actions(), plan_json["action"], "action", plan.action)) {
    return e;
  }
  if (Error e = plan_number(plan_json, "occurrence", printer::kFaultOccurrence, plan.occurrence)) {
    return e;
  }
  // A target without parameters skips this loop, and a command given with it is ignored. The same
  // holds for reply_byte and the point below.
  for (const ControlParam& param : printer::fault_word(plan.target).params) {
    const auto byte =
        plan_json.contains("command") ? byte_value(plan_json["command"]) : std::nullopt;
    if (!byte || *byte < param.low || *byte > param.high) {
      return std::string(param.what) + " is missing or not a byte";
    }
    plan.command = static_cast<std::uint8_t>(*byte);
  }
  for (const ControlParam& param : printer::fault_word(plan.point).params) {
    // plan_number accepts a missing key, so a required one has to be tested for here.
    if (!plan_json.contains("reply_byte")) return std::string(param.what) + " is missing";
    if (Error e = plan_number(plan_json, "reply_byte", param, plan.reply_byte)) return e;
  }
  // The action's values: numbers fill the amount, byte values the bytes.
  const json values = plan_json.value("values", json::array());
  if (!values.is_array()) return std::string("plan values must be an array");
  const FaultWord& action = printer::fault_word(plan.action);
  // next walks through the values once while the loop goes through the parameters. Each parameter
  // takes up to most values and stops early at a null or at the end. In [21, 6], a byte parameter
  // with most of 2 or more takes both, and plan.bytes becomes 21, 6. Bytes accumulate, whereas a
  // later number replaces the amount.
  std::size_t next = 0;
  for (const ControlParam& param : action.params) {
    std::uint32_t taken = 0;
    for (; taken < param.most && next < values.size() && !values[next].is_null(); ++taken, ++next) {
      const auto number =
          param.kind == ParamKind::byte ? byte_value(values[next]) : integer(values[next]);
      // The range is checked before the casts below, which would otherwise cut a large number down
      // to its low bits.
      if (!number || *number < param.low || *number > param.high) {
        return printer::out_of_range(param, values[next].dump());
      }
      if (param.kind == ParamKind::byte) {
        plan.bytes.push_back(static_cast<std::uint8_t>(*number));
      } else {
        plan.amount = static_cast<std::uint32_t>(*number);
      }
    }
    // Nothing taken means the values ran out or a null stands here. The parameter's absent value
    // is stored in its place, and the null is stepped over so that the next parameter starts at
    // the value after it.
    if (taken == 0) {
      if (!param.optional) return std::string(param.what) + " is missing";
      if (param.kind == ParamKind::byte) {
        plan.bytes.push_back(static_cast<std::uint8_t>(param.absent));
      } else {
        plan.amount = static_cast<std::uint32_t>(param.absent);
      }
      if (next < values.size() && values[next].is_null()) ++next;
    }
  }
  // Values that no parameter took are an error, so a surplus is reported and not dropped.
  if (next < values.size()) return std::string(action.name) + " takes fewer values";
  return std::nullopt;
}

}  // namespace

// Built from the printer's tables on each call, so a control added there reaches the page without
// a change here.
json controls_json() {
  json controls = json::array();
  for (const Control& control : printer::controls()) {
    controls.push_back({{"name", control.name},
                        {"help", control.help},
                        {"in_console", control.in_console},
                        {"params", params_json(control.params)}});
  }
  return {{"controls", controls},
          {"fault_targets", fault_words_json(printer::fault_targets())},
          {"fault_points", fault_words_json(printer::fault_points())},
          {"fault_actions", fault_words_json(printer::fault_actions())},
          {"occurrence", param_json(printer::kFaultOccurrence)}};
}

std::variant<ControlRequest, std::string> read_control_request(const json& body) {
  if (!body.is_object()) return std::string("the request must be a JSON object");
  const auto name = body.find("control");
  if (name == body.end() || !name->is_string()) return std::string("the request names no control");
  const Control* control = printer::find_control(name->get<std::string>());
  if (control == nullptr) return "no control named '" + name->get<std::string>() + "'";
  ControlRequest request;
  // The id is the entry's position in the table, so the table must follow the order of ControlId,
  // and find_control must return a pointer into that same table.
  request.id = static_cast<printer::ControlId>(control - printer::controls().data());
  request.text = control->name;
  // This control returns early: its values are inside the plan, and a "values" key beside the plan
  // is not looked at.
  if (request.id == printer::ControlId::at) {
    if (!body.contains("plan")) return std::string("at needs a plan");
    if (Error error = read_plan(body["plan"], request.call.plan)) return "at: " + *error;
    request.text += " " + printer::describe(request.call.plan);
    return request;
  }
  // Without a "values" key the default is a null, which read_values takes as no values given.
  if (Error error =
          read_values(*control, body.value("values", json()), request.call, request.text)) {
    return std::string(control->name) + ": " + *error;
  }
  return request;
}

}  // namespace fpdrv::web
