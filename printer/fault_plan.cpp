/*
 * Checks whether a fault plan can be armed and puts plans into words. fault_plan_error() goes from
 * the occurrence over target, point and action to the amount and bytes, and returns the text of
 * the first rule broken. describe() builds its line in the order target, occurrence, point, action
 * and checks nothing, so it also has to cope with plans that break the rules. Neither function
 * changes the plan or keeps state.
 */
#include "printer/fault_plan.h"

#include <cstdio>

namespace fpdrv::printer {

namespace {

// Actions that work on the bytes of the answer from the point on.
bool acts_on_answer(FaultAction action) {
  switch (action) {
    case FaultAction::drop:
    case FaultAction::delay:
    case FaultAction::replace:
    case FaultAction::parity_error:
    case FaultAction::framing_error:
      return true;
    default:
      return false;
  }
}

std::string hex(std::uint8_t byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

std::string command_word(std::uint8_t command) {
  // The apostrophe is left out because it is the quote mark here: it becomes 0x27, while a dollar
  // sign becomes '$'. A space is written as 0x20 so that it stays visible.
  if (command > 0x20 && command < 0x7F && command != '\'') {
    return std::string("'") + static_cast<char>(command) + "'";
  }
  return hex(command);
}

}  // namespace

std::optional<std::string> fault_plan_error(const FaultPlan& plan) {
  if (plan.occurrence < 1 || plan.occurrence > kMaxFaultOccurrence) {
    return "the occurrence must be 1 to " + std::to_string(kMaxFaultOccurrence);
  }
  if (plan.target == FaultTarget::goods_record) {
    // A goods record gets no answer: only what happens after it can be planned.
    if (plan.point != FaultPoint::carried_out)
      return "a goods record has no answer: use carried-out";
  }
  // A goods record has the carried-out point by now, so this and the next two checks leave it only
  // silence, send, burst and power loss.
  if (plan.point == FaultPoint::carried_out && acts_on_answer(plan.action)) {
    return "nothing of the answer is left once the command is carried out";
  }
  if (plan.action == FaultAction::nak && plan.point != FaultPoint::before_ack) {
    return "a NAK can only replace the acknowledgement (before-ack)";
  }
  if (plan.action == FaultAction::refuse_item && plan.target == FaultTarget::goods_record) {
    return "refuse-item is for receipt lines";
  }
  switch (plan.action) {
    case FaultAction::silence:
    case FaultAction::power_loss:
      // Zero passes because it has a meaning of its own for silence and power loss; a delay of
      // zero is refused below.
      if (plan.amount > kMaxFaultMs) return "at most " + std::to_string(kMaxFaultMs) + " ms";
      break;
    case FaultAction::delay:
      if (plan.amount < 1 || plan.amount > kMaxFaultMs) {
        return "a delay of 1 to " + std::to_string(kMaxFaultMs) + " ms";
      }
      break;
    case FaultAction::parity_error:
    case FaultAction::framing_error:
      if (plan.amount < 1 || plan.amount > kMaxFaultBytes) {
        return "1 to " + std::to_string(kMaxFaultBytes) + " damaged bytes";
      }
      break;
    case FaultAction::burst:
      if (plan.amount < 1 || plan.amount > kMaxFaultBytes) {
        return "a burst of 1 to " + std::to_string(kMaxFaultBytes) + " bytes";
      }
      // The value is stored once and amount says how often it goes out, so a burst of 65536 bytes
      // still has one entry in bytes.
      if (plan.bytes.size() != 1) return "a burst repeats one byte value";
      break;
    case FaultAction::replace:
      if (plan.bytes.size() != 1) return "replace takes one byte value";
      break;
    case FaultAction::send:
      if (plan.bytes.empty() || plan.bytes.size() > kMaxSentFaultBytes) {
        return "send takes 1 to " + std::to_string(kMaxSentFaultBytes) + " bytes";
      }
      break;
    // drop, nak and refuse_item use neither amount nor bytes, so whatever those fields hold is
    // accepted.
    default:
      break;
  }
  return std::nullopt;
}

// A plan for any command, occurrence 3, after 2 reply bytes, with a silence of 500 ms becomes
// "any#3 after-byte 2 silent 500".
std::string describe(const FaultPlan& plan) {
  std::string text;
  switch (plan.target) {
    case FaultTarget::command:
      text = command_word(plan.command);
      break;
    case FaultTarget::any_command:
      text = "any";
      break;
    case FaultTarget::goods_record:
      text = "record";
      break;
  }
  text += "#" + std::to_string(plan.occurrence) + " ";
  switch (plan.point) {
    case FaultPoint::before_ack:
      text += "before-ack";
      break;
    case FaultPoint::after_ack:
      text += "after-ack";
      break;
    case FaultPoint::after_reply_byte:
      text += "after-byte " + std::to_string(plan.reply_byte);
      break;
    case FaultPoint::carried_out:
      text += "carried-out";
      break;
  }
  const std::string amount = std::to_string(plan.amount);
  // Worked out before the action is known, so the empty case must be caught: front() on an empty
  // vector is undefined.
  const std::string value = plan.bytes.empty() ? std::string() : hex(plan.bytes.front());
  switch (plan.action) {
    case FaultAction::drop:
      return text + " drop";
    case FaultAction::nak:
      return text + " nak";
    case FaultAction::silence:
      // A zero amount is left out, so a silence that lasts until cleared reads just "silent".
      return text + " silent" + (plan.amount > 0 ? " " + amount : std::string());
    case FaultAction::delay:
      return text + " delay " + amount;
    case FaultAction::replace:
      return text + " replace " + value;
    case FaultAction::parity_error:
      return text + " parity " + amount;
    case FaultAction::framing_error:
      return text + " framing " + amount;
    case FaultAction::send: {
      text += " send";
      for (std::uint8_t byte : plan.bytes) text += " " + hex(byte);
      return text;
    }
    case FaultAction::burst:
      return text + " burst " + amount + " " + value;
    case FaultAction::power_loss:
      return text + " power-off" + (plan.amount > 0 ? " " + amount : std::string());
    case FaultAction::refuse_item:
      return text + " refuse-item";
  }
  return text;
}

}  // namespace fpdrv::printer
