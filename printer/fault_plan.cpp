/*
 * Rejects a fault plan whose target, point and action cannot go together, or whose amount or bytes
 * are out of range. The rules run in order and the first one broken gives the error text; nullopt
 * means the plan can be armed. FaultFiring::arm asks here before keeping a plan, and its firing
 * code counts on these limits. The fault words in the messages come from the tables behind
 * fault_word.
 */
#include "printer/fault_plan.h"

#include "printer/controls.h"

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

}  // namespace

std::optional<std::string> fault_plan_error(const FaultPlan& plan) {
  // Counted from 1: occurrence 1 is the next matching command after arming.
  if (plan.occurrence < 1 || plan.occurrence > kMaxFaultOccurrence) {
    return "the occurrence must be 1 to " + std::to_string(kMaxFaultOccurrence);
  }
  if (plan.target == FaultTarget::goods_record) {
    // A goods record gets no answer: only what happens after it can be planned.
    if (plan.point != FaultPoint::carried_out)
      return "a goods record has no answer: use " +
             std::string(fault_word(FaultPoint::carried_out).name);
  }
  // Silence, power loss, send, burst and refuse_item remain possible here; a NAK is turned away by
  // the next rule.
  if (plan.point == FaultPoint::carried_out && acts_on_answer(plan.action)) {
    return "nothing of the answer is left once the command is carried out";
  }
  if (plan.action == FaultAction::nak && plan.point != FaultPoint::before_ack) {
    return "a NAK can only replace the acknowledgement (" +
           std::string(fault_word(FaultPoint::before_ack).name) + ")";
  }
  if (plan.action == FaultAction::refuse_item && plan.target == FaultTarget::goods_record) {
    return std::string(fault_word(FaultAction::refuse_item).name) + " is for receipt lines";
  }
  switch (plan.action) {
    case FaultAction::silence:
    case FaultAction::power_loss:
      // 0 passes: a silence of 0 lasts until cleared, a power loss of 0 comes back at once.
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
      // Firing reads bytes.front(), which an empty list does not have.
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
    // drop, nak and refuse_item use neither amount nor bytes.
    default:
      break;
  }
  return std::nullopt;
}

}  // namespace fpdrv::printer
