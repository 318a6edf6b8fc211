#include "printer/command_receiver.h"

#include <algorithm>

#include "printer/protocol.h"

namespace fpdrv::printer {

namespace {

constexpr std::size_t kMaxTerminated = 4096;

// These framings end at a marker, so dispatch() must expect arguments even when the admission's
// count is 0.
bool is_terminated(Framing framing) {
  return framing == Framing::line_feed || framing == Framing::display ||
         framing == Framing::document;
}

}  // namespace

std::string_view stray_reason_text(StrayReason reason) {
  switch (reason) {
    case StrayReason::while_silent:
      return "while silent";
    case StrayReason::unreadable:
      return "unreadable (framing error)";
    case StrayReason::outside_command:
      return "outside a command";
    case StrayReason::outside_command_or_goods_record:
      return "outside a command or goods record";
    case StrayReason::escape_time_out:
      return "without a command byte (time-out)";
  }
  return "";
}

void CommandReceiver::take_byte_armed(std::uint8_t byte) {
  if (silent_) {
    listener_.stray(byte, StrayReason::while_silent);
    return;
  }
  take_byte(byte);
  arm_timeout();
}

void CommandReceiver::on_framing_error() {
  if (silent_) {
    listener_.stray(std::nullopt, StrayReason::while_silent);
    return;
  }
  // An unreadable byte still counts as activity on the line and pushes the time-out back.
  last_byte_at_ = clock_.now();
  switch (stage_) {
    case Stage::idle:
      listener_.stray(std::nullopt, StrayReason::unreadable);
      break;
    case Stage::escape:
      to_idle();
      // The ESC was held back until its command byte came, so it is reported now, ahead of the
      // unreadable byte.
      listener_.stray(kEsc, StrayReason::unreadable);
      listener_.stray(std::nullopt, StrayReason::unreadable);
      break;
    case Stage::refused:
      to_idle();
      listener_.stray(std::nullopt, StrayReason::unreadable);
      break;
    case Stage::arguments:
      if (escape_in_arguments_) {
        // The lost byte may have been the terminator or a new command code, so the end of the
        // arguments can no longer be told.
        abandon("ESC followed by an unreadable byte (framing error)", false);
        break;
      }
      // Collecting goes on to the normal end, where complete() reports the command as dropped
      // instead of carrying it out.
      damaged_ = true;
      // A counted record keeps its length: the unreadable byte takes its place.
      if (is_counted(current_.framing)) {
        // Without the filler, a 4-byte argument with one unreadable byte would swallow the first
        // byte of the next command.
        args_.push_back(0);
        if (args_.size() >= expected_) complete();
      }
      break;
  }
  arm_timeout();
}

void CommandReceiver::set_silent(bool silent) {
  if (silent && !silent_) {
    // Switched off: what was being received and what was about to be sent is lost.
    if (stage_ == Stage::arguments) {
      // The broken command is reported while its bytes are still held. No search for ESC follows,
      // as a silent printer starts nothing new.
      abandon("printer went silent", false);
    } else {
      to_idle();
    }
    sender_.discard();
  }
  silent_ = silent;
}

void CommandReceiver::take_byte(std::uint8_t byte) {
  last_byte_at_ = clock_.now();
  switch (stage_) {
    case Stage::idle:
      take_at_idle(byte);
      return;
    case Stage::escape:
      dispatch(byte);
      return;
    case Stage::refused:
      // Bytes that come before the NAK could have reached the host belong to the refused
      // command; anything later is new.
      if (clock_.now() < refusal_ends_at_) {
        // The time is checked for the first byte only. Once skipping has begun, the framing alone
        // decides where the arguments end.
        begin_arguments(current_, refused_argument_count_, true);
        take_argument(byte);
      } else {
        to_idle();
        take_at_idle(byte);
      }
      return;
    case Stage::arguments:
      take_argument(byte);
      return;
  }
}

void CommandReceiver::take_at_idle(std::uint8_t byte) {
  if (byte == kEsc) {
    stage_ = Stage::escape;
    return;
  }
  const bool goods_batch = listener_.goods_batch_open();
  // Inside a goods batch a record starts with its rate index, 1 to 5.
  if (goods_batch && byte >= 1 && byte <= 5) {
    // The rate index is itself the first byte of the record, so it is stored after
    // begin_arguments() has emptied the buffer. A goods record has no command code and gets no ACK
    // here.
    begin_arguments({std::nullopt, Framing::count}, goods_record::kSize, false);
    args_.push_back(byte);
    return;
  }
  listener_.stray(byte, goods_batch ? StrayReason::outside_command_or_goods_record
                                    : StrayReason::outside_command);
}

void CommandReceiver::dispatch(std::uint8_t code) {
  const Admission admission = listener_.admit(code);
  if (admission.verdict == Admission::Verdict::lost) {
    to_idle();
    return;
  }
  if (admission.verdict != Admission::Verdict::accepted) {
    sender_.answer({kNak});
    refusal_ends_at_ = sender_.line_free_at();
    if (admission.verdict == Admission::Verdict::refused &&
        (admission.count > 0 || is_terminated(admission.framing))) {
      stage_ = Stage::refused;
      current_ = {code, admission.framing};
      refused_argument_count_ = admission.count;
    } else {
      to_idle();
    }
    return;
  }

  current_ = {code, admission.framing};
  if (admission.count == 0 && !is_terminated(admission.framing)) {
    to_idle();
    const Execution execution = listener_.execute({code, {}, true});
    sender_.answer(kAck, execution.reply);
    return;
  }
  sender_.answer({kAck});
  begin_arguments(current_, admission.count, false);
  // The host sends the arguments once it has the ACK: a late ACK delays them as much.
  ack_left_at_ = sender_.line_free_at();
}

void CommandReceiver::begin_arguments(const Current& current, std::size_t count, bool skipping) {
  stage_ = Stage::arguments;
  current_ = current;
  expected_ = count;
  args_.clear();
  skipping_ = skipping;
  damaged_ = false;
  escape_in_arguments_ = false;
  ack_left_at_ = 0;
}

void CommandReceiver::take_argument(std::uint8_t byte) {
  switch (current_.framing) {
    case Framing::none:
    case Framing::count:
    case Framing::total:
      args_.push_back(byte);
      if (args_.size() >= expected_) complete();
      return;
    case Framing::line_feed:
      if (byte == kEsc) {
        // abandon() returns to idle, so the escape stage is set after it; this ESC then opens the
        // next command.
        abandon("interrupted by ESC after " + std::to_string(args_.size()) + " bytes", false);
        stage_ = Stage::escape;
        return;
      }
      if (byte == kLf) {
        complete();
        return;
      }
      args_.push_back(byte);
      if (args_.size() > kMaxTextLine)
        abandon("no LF within " + std::to_string(kMaxTextLine) + " bytes", false);
      return;
    case Framing::display:
    case Framing::document:
      take_terminated(byte);
      return;
  }
}

// Arguments up to ESC and a terminator: ESC "S" for the display, ESC "Q" for a document.
void CommandReceiver::take_terminated(std::uint8_t byte) {
  const bool display = current_.framing == Framing::display;
  const std::uint8_t terminator = display ? 'S' : 'Q';
  if (escape_in_arguments_) {
    // ESC is not stored until the next byte shows what it meant, so the arguments never include
    // the terminator.
    escape_in_arguments_ = false;
    if (byte == terminator) {
      complete();
      return;
    }
    abandon(std::string("not ended by ESC \"") + static_cast<char>(terminator) + "\"", false);
    // For example, ESC "A" inside display text drops the text and treats "A" as a new command
    // code.
    dispatch(byte);  // that ESC began the next command
    return;
  }
  if (byte == kEsc) {
    escape_in_arguments_ = true;
    return;
  }
  args_.push_back(byte);
  // Text of a refused command is not shown, and after an unreadable byte the rest of the text is
  // held back too.
  if (display && !skipping_ && !damaged_) listener_.display_byte(byte);
  if (args_.size() > kMaxTerminated) {
    abandon("no end within " + std::to_string(kMaxTerminated) + " bytes", false);
  }
}

void CommandReceiver::complete() {
  const std::optional<std::uint8_t> code = current_.code;
  // The arguments move aside (keeping both buffers) so that the receiver is idle, and
  // free to take bytes, while the command is carried out.
  ReusedBuffer<std::uint8_t>& args = completed_args_;
  args.swap(args_);
  const bool skipping = skipping_;
  const bool damaged = damaged_;
  to_idle();
  if (skipping) {
    listener_.dropped({code, args.view()}, Drop::refused_arguments,
                      "arguments of a refused command");
    return;
  }
  if (damaged) {
    listener_.dropped({code, args.view()}, Drop::abandoned,
                      "a byte could not be read (framing error)");
    return;
  }
  const Execution execution = listener_.execute({code, args.view()});
  if (execution.unusable) {
    args_.swap(args);
    abandon(*execution.unusable, true);
  }
}

void CommandReceiver::complete_armed() {
  complete();
  arm_timeout();
}

void CommandReceiver::abandon(const std::string& reason, bool look_for_escape) {
  listener_.dropped({current_.code, args_.view()}, Drop::abandoned, reason);
  if (!look_for_escape) {
    to_idle();
    return;
  }
  // A copy: taking the bytes again fills args_ anew.
  const std::vector<std::uint8_t> bytes(args_.view().begin(), args_.view().end());
  to_idle();
  replay_from_escape(bytes);
}

void CommandReceiver::replay_from_escape(std::span<const std::uint8_t> bytes) {
  auto escape = std::find(bytes.begin(), bytes.end(), kEsc);
  for (auto it = escape; it != bytes.end(); ++it) take_byte(*it);
}

void CommandReceiver::to_idle() {
  stage_ = Stage::idle;
  args_.clear();
  expected_ = 0;
  skipping_ = false;
  damaged_ = false;
  escape_in_arguments_ = false;
  timer_.disarm();
}

emu::Nanos CommandReceiver::timeout_deadline() const {
  const bool waiting_for_total = stage_ == Stage::arguments && current_.framing == Framing::total &&
                                 args_.empty() && !skipping_;
  if (waiting_for_total) return last_byte_at_ + kTotalAmountWait;
  return std::max(last_byte_at_, ack_left_at_) + kArgumentTimeout;
}

void CommandReceiver::arm_timeout() {
  if (stage_ != Stage::escape && stage_ != Stage::arguments) {
    timer_.disarm();
    return;
  }
  const emu::Nanos deadline = timeout_deadline();
  if (timer_.armed() && timer_due_ <= deadline) return;  // it fires first and looks again
  timer_due_ = deadline;
  timer_.arm_at(deadline);  // an armed one moves earlier
}

void CommandReceiver::timer_fired(void* receiver) {
  static_cast<CommandReceiver*>(receiver)->on_timeout();
}

void CommandReceiver::on_timeout() {
  if (stage_ != Stage::escape && stage_ != Stage::arguments) return;
  if (clock_.now() >= timeout_deadline()) expire();
  // Needed both when the deadline has moved on and when expire() replayed bytes that opened
  // another command.
  arm_timeout();
}

void CommandReceiver::expire() {
  if (stage_ == Stage::escape) {
    to_idle();
    listener_.stray(kEsc, StrayReason::escape_time_out);
    return;
  }
  if (current_.framing == Framing::total && args_.empty() && !skipping_) {
    // An empty total is a valid end, so the command is executed with no arguments rather than
    // dropped.
    complete();  // ESC 0x07 without a total
    return;
  }
  if (skipping_) {
    complete();  // reports what was skipped
    return;
  }
  // Built before abandon() empties the buffer; a counted record reads, for instance, "cut short
  // after 12 of 29 argument bytes (time-out)".
  std::string reason = "cut short after " + std::to_string(args_.size());
  if (is_counted(current_.framing)) reason += " of " + std::to_string(expected_);
  reason += " argument bytes (time-out)";
  abandon(reason, true);
}

}  // namespace fpdrv::printer
