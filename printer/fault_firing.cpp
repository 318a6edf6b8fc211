// Fires the armed fault plans at their point inside a command.
#include "printer/fault_firing.h"

namespace fpdrv::printer {

// The scheduled callbacks capture this, so one still pending must be cancelled before the object
// goes.
FaultFiring::~FaultFiring() {
  if (silence_end_) clock_.cancel(*silence_end_);
  if (power_back_) clock_.cancel(*power_back_);
}

// A plan is checked once, here, and the firing code relies on it. Counting starts at 0, so
// commands received before arming do not count.
std::optional<std::string> FaultFiring::arm(const FaultPlan& plan) {
  if (auto error = fault_plan_error(plan)) return error;
  armed_.push_back({plan, 0});
  return std::nullopt;
}

void FaultFiring::clear() {
  armed_.clear();
  plan_silent_ = false;
  if (silence_end_) clock_.cancel(*silence_end_);
  silence_end_.reset();
  if (power_off_) restore_power();
  update_silence();
}

AdmissionFault FaultFiring::fire_at_admission(std::uint8_t code) {
  std::optional<FaultPlan> plan = due_fault(code, false);
  if (!plan) return AdmissionFault::none;
  // Makes at_execution pass over this same command, so the carried_out plans neither fire on it
  // nor count it.
  fired_at_admission_ = true;
  if (plan->point == FaultPoint::before_ack &&
      (plan->action == FaultAction::silence || plan->action == FaultAction::power_loss)) {
    // The printer stops before it has done or answered anything: the command is lost.
    if (plan->action == FaultAction::silence) {
      go_silent(plan->amount);
    } else {
      lose_power(plan->amount);
    }
    return AdmissionFault::lost;
  }
  if (plan->action == FaultAction::nak) return AdmissionFault::nak;
  if (plan->action == FaultAction::refuse_item) {
    settings_.refuse_next_item(true);
  } else {
    // before_ack is position 0; a later point lies past the acknowledgement, so reply_byte 2 gives
    // position 3.
    const std::size_t position =
        plan->point == FaultPoint::before_ack ? 0 : 1 + std::size_t{plan->reply_byte};
    sender_.fault_next_answer(answer_fault(*plan, position));
  }
  return AdmissionFault::none;
}

void FaultFiring::fire_at_execution(const ReceivedCommand& command) {
  if (std::optional<FaultPlan> plan = due_fault(command.code, true)) {
    fire_on_execution(command, *plan);
  }
}

// Counts the command for every plan waiting at this stage; the first one due fires and
// is taken out.
std::optional<FaultPlan> FaultFiring::due_fault(std::optional<std::uint8_t> code,
                                                bool at_execution) {
  std::optional<std::size_t> firing;
  // The loop goes on past the first due plan, because later ones must count this command too. With
  // '$'#1 and '$'#2 armed, the first '$' fires one and brings the other to 1; the second '$' fires
  // that.
  for (std::size_t i = 0; i < armed_.size(); ++i) {
    ArmedFault& armed = armed_[i];
    if ((armed.plan.point == FaultPoint::carried_out) != at_execution) continue;
    bool matches = false;
    switch (armed.plan.target) {
      case FaultTarget::command:
        matches = code && *code == armed.plan.command;
        break;
      case FaultTarget::any_command:
        matches = code.has_value();
        break;
      case FaultTarget::goods_record:
        matches = !code;
        break;
    }
    if (!matches) continue;
    // The count stops at the occurrence: a plan due together with an earlier one stays due and
    // fires at its next match.
    if (armed.seen < armed.plan.occurrence) ++armed.seen;
    if (armed.seen >= armed.plan.occurrence && !firing) firing = i;
  }
  if (!firing) return std::nullopt;
  FaultPlan plan = std::move(armed_[*firing].plan);
  armed_.erase(armed_.begin() + static_cast<std::ptrdiff_t>(*firing));
  listener_.note_event("fault " + describe(plan));
  return plan;
}

AnswerFault FaultFiring::answer_fault(const FaultPlan& plan, std::size_t position) {
  AnswerFault fault;
  fault.position = position;
  const std::uint8_t value = plan.bytes.empty() ? 0 : plan.bytes.front();
  switch (plan.action) {
    case FaultAction::drop:
      fault.kind = AnswerFault::Kind::cut;
      break;
    case FaultAction::silence:
      fault.kind = AnswerFault::Kind::cut;
      // The milliseconds are copied because the plan is a local of the caller and may be gone when
      // the callback runs.
      fault.then = [this, ms = plan.amount] { go_silent(ms); };
      break;
    case FaultAction::power_loss:
      fault.kind = AnswerFault::Kind::cut;
      fault.then = [this, ms = plan.amount] { lose_power(ms); };
      break;
    case FaultAction::delay:
      fault.kind = AnswerFault::Kind::delay;
      fault.delay = static_cast<emu::Nanos>(plan.amount) * emu::kMillisecond;
      break;
    case FaultAction::replace:
      fault.kind = AnswerFault::Kind::replace;
      fault.value = value;
      break;
    case FaultAction::parity_error:
    case FaultAction::framing_error:
      fault.kind = AnswerFault::Kind::damage;
      fault.error = plan.action == FaultAction::parity_error ? emu::LineError::parity
                                                             : emu::LineError::framing;
      fault.count = plan.amount;
      break;
    case FaultAction::send:
      fault.kind = AnswerFault::Kind::insert;
      fault.inserted = plan.bytes;
      break;
    case FaultAction::burst:
      fault.kind = AnswerFault::Kind::insert;
      fault.inserted.assign(plan.amount, value);
      break;
    case FaultAction::nak:
    case FaultAction::refuse_item:
      break;  // handled where the plan fires
  }
  return fault;
}

void FaultFiring::fire_on_execution(const ReceivedCommand& command, const FaultPlan& plan) {
  if (plan.action == FaultAction::refuse_item) {
    settings_.refuse_next_item(true);
    return;
  }
  // The cast -1 is the largest std::size_t, a position beyond the end of any answer.
  if (command.answer_follows) {
    // Its answer is queued next: the fault comes after all of it.
    sender_.fault_next_answer(answer_fault(plan, static_cast<std::size_t>(-1)));
    return;
  }
  // With no answer to attach to, silence and power loss go through after_answers, and planned
  // bytes become an answer of their own.
  switch (plan.action) {
    case FaultAction::silence:
      sender_.after_answers([this, ms = plan.amount] { go_silent(ms); });
      break;
    case FaultAction::power_loss:
      sender_.after_answers([this, ms = plan.amount] { lose_power(ms); });
      break;
    case FaultAction::send:
      sender_.answer(plan.bytes);
      break;
    case FaultAction::burst:
      sender_.answer(std::vector<std::uint8_t>(plan.amount, plan.bytes.front()));
      break;
    default:
      break;  // refused when armed: nothing of the answer is left
  }
}

// Three causes are combined, so ending one does not end the others: a plan's silence that runs out
// while the power is off leaves the receiver silent. Whatever changes plan_silent_ or power_off_
// must call this.
void FaultFiring::update_silence() {
  receiver_.set_silent(settings_.silent() || plan_silent_ || power_off_);
}

void FaultFiring::go_silent(std::uint32_t ms) {
  plan_silent_ = true;
  update_silence();
  // A new silence replaces the end of the running one: 1000 ms begun 200 ms into a silence of 500
  // ends at 1200, where the old event would have ended it at 500.
  if (silence_end_) clock_.cancel(*silence_end_);
  silence_end_.reset();
  listener_.note_event(ms > 0 ? "silent for " + std::to_string(ms) + " ms"
                              : "silent until cleared");
  if (ms == 0) return;
  silence_end_ = clock_.schedule_in(static_cast<emu::Nanos>(ms) * emu::kMillisecond, [this] {
    silence_end_.reset();
    plan_silent_ = false;
    update_silence();
    listener_.note_event("answering again");
  });
}

// Off, the printer answers nothing and holds CTS and DSR low; what its state loses is the
// listener's.
void FaultFiring::lose_power(std::uint32_t off_ms) {
  std::string text = "power lost";
  // The listener is told while power_off_ is still false, so powered() gives true during this
  // call.
  listener_.power_lost(text);
  power_off_ = true;
  update_silence();
  port_.set_cts(false);
  port_.set_dsr(false);
  listener_.note_event(text);
  if (power_back_) clock_.cancel(*power_back_);
  power_back_.reset();
  // 0 is a power cut without duration: state is lost and both lines drop, then come back within
  // this call.
  if (off_ms == 0) {
    restore_power();
    return;
  }
  power_back_ = clock_.schedule_in(static_cast<emu::Nanos>(off_ms) * emu::kMillisecond, [this] {
    power_back_.reset();
    restore_power();
  });
}

// Reached from the timer, from clear and from a cut of 0 ms. A return still scheduled is
// cancelled, or it would journal "power back" a second time.
void FaultFiring::restore_power() {
  if (power_back_) clock_.cancel(*power_back_);
  power_back_.reset();
  power_off_ = false;
  update_silence();
  // CTS returns to the harness's setting, which may be low; plan_silent_ is untouched, so a plan's
  // silence can outlast the cut.
  port_.set_cts(settings_.cts_high());
  port_.set_dsr(true);
  listener_.note_event("power back");
}

}  // namespace fpdrv::printer
