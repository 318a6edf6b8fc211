#include "printer/answer_sender.h"

#include <algorithm>

#include "printer/protocol.h"

namespace fpdrv::printer {

AnswerSender::~AnswerSender() {
  if (outbox_event_) clock_.cancel(*outbox_event_);
}

void AnswerSender::answer(std::vector<std::uint8_t> bytes) {
  const emu::Nanos due = clock_.now() + kAnswerLatency;
  if (!next_fault_) {
    queue({due, std::move(bytes), {}, {}});
    return;
  }
  AnswerFault fault = std::move(*next_fault_);
  next_fault_.reset();
  const std::size_t at = std::min(fault.position, bytes.size());
  const auto split = bytes.begin() + static_cast<std::ptrdiff_t>(at);
  switch (fault.kind) {
    case AnswerFault::Kind::cut:
      bytes.erase(split, bytes.end());
      queue({due, std::move(bytes), {}, std::move(fault.then)});
      return;
    case AnswerFault::Kind::delay: {
      std::vector<std::uint8_t> rest(split, bytes.end());
      bytes.erase(split, bytes.end());
      if (!bytes.empty()) queue({due, std::move(bytes), {}, {}});
      if (!rest.empty()) queue({due + fault.delay, std::move(rest), {}, {}});
      return;
    }
    case AnswerFault::Kind::replace:
      if (at < bytes.size()) bytes[at] = fault.value;
      break;
    case AnswerFault::Kind::damage: {
      std::vector<emu::LineError> errors(bytes.size(), emu::LineError::none);
      for (std::size_t i = at; i < bytes.size() && i - at < fault.count; ++i) {
        errors[i] = fault.error;
      }
      queue({due, std::move(bytes), std::move(errors), {}});
      return;
    }
    case AnswerFault::Kind::insert:
      bytes.insert(split, fault.inserted.begin(), fault.inserted.end());
      break;
  }
  queue({due, std::move(bytes), {}, {}});
}

void AnswerSender::after_answers(std::function<void()> action) {
  if (outbox_.empty()) {
    action();
    return;
  }
  queue({outbox_.back().due, {}, {}, std::move(action)});
}

void AnswerSender::queue(Outgoing outgoing) {
  const emu::Nanos start = std::max(outgoing.due, line_free_at_);
  line_free_at_ = start + static_cast<emu::Nanos>(outgoing.bytes.size()) * format_.byte_time();
  outbox_.push_back(std::move(outgoing));
  schedule_flush();
}

void AnswerSender::schedule_flush() {
  if (outbox_event_ || outbox_.empty()) return;
  outbox_event_ = clock_.schedule_at(outbox_.front().due, [this] { flush(); });
}

void AnswerSender::discard() {
  outbox_.clear();
  next_fault_.reset();
  if (outbox_event_) {
    clock_.cancel(*outbox_event_);
    outbox_event_.reset();
  }
}

void AnswerSender::flush() {
  outbox_event_.reset();
  // One answer at a time: what runs after an answer may queue or discard others.
  while (!outbox_.empty() && outbox_.front().due <= clock_.now()) {
    Outgoing outgoing = std::move(outbox_.front());
    outbox_.erase(outbox_.begin());
    for (std::size_t i = 0; i < outgoing.bytes.size(); ++i) {
      std::uint8_t byte = outgoing.bytes[i];
      if (garble_left_ > 0) {
        byte ^= 0xFF;
        --garble_left_;
      }
      const emu::LineError error =
          outgoing.errors.empty() ? emu::LineError::none : outgoing.errors[i];
      if (error == emu::LineError::none) {
        port_.send(byte);
      } else {
        port_.send_damaged(byte, error);
      }
    }
    if (outgoing.then) outgoing.then();
  }
  schedule_flush();
}

}  // namespace fpdrv::printer
