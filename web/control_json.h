// The printer's controls in JSON, for the page: the table of printer/controls.h as the
// page builds its switches from it, and a switch's request read back into a control and
// its values. Reading a request checks its form only; the ranges are checked where the
// control is applied (printer::apply_control), in the printer's loop.
//
// A request: {"control": "drawer", "values": [1, "open"]}, a value for each parameter
// in order (an optional one may be left out or null): a number, or one of the
// parameter's words; a command or byte as a number or a one-character text ("$"); a
// date and time as "YYYY-MM-DD HH:MM". A fault plan:
//   {"control": "at", "plan": {"target": "command", "command": "$", "occurrence": 1,
//    "point": "after-byte", "reply_byte": 3, "action": "send", "values": [21, 6]}}
// with the action's values as the control's values (numbers fill the amount, bytes the
// bytes sent).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <variant>

#include "printer/controls.h"

namespace fpdrv::web {

// {"controls": [{"name", "help", "params": [{"name", "what", "kind", "low", "high",
// "words", "optional", "most", "usage"}]}], "fault_targets": [...], "fault_points":
// [...], "fault_actions": [...]} (fault words as {"name", "help", "params"}).
nlohmann::json controls_json();

struct ControlRequest {
  printer::ControlId id{};
  printer::ControlCall call;
  std::string text;  // as the console writes it: "drawer 1 open"
};

// The request, or why it is not one.
std::variant<ControlRequest, std::string> read_control_request(const nlohmann::json& body);

}  // namespace fpdrv::web
