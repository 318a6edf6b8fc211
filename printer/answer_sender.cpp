#include "printer/answer_sender.h"

#include <algorithm>

#include "printer/protocol.h"

namespace fpdrv::printer {

namespace {
// While more is queued, sent bytes stay in the buffer until at least this many have piled up,
// which spares short queues the shifting.
constexpr std::size_t kCompactAt = 4096;
}  // namespace

void AnswerSender::answer(std::span<const std::uint8_t> bytes) {
  answer_with(std::span<const std::uint8_t>(), bytes);
}

void AnswerSender::answer(std::uint8_t first, std::span<const std::uint8_t> bytes) {
  // The span points at a parameter, which is enough because the bytes are copied before this
  // returns.
  answer_with(std::span<const std::uint8_t>(&first, 1), bytes);
}

// The answer is `head` then `tail`, as if they were one run of bytes.
void AnswerSender::answer_with(std::span<const std::uint8_t> head,
                               std::span<const std::uint8_t> tail) {
  const emu::Nanos due = clock_.now() + kAnswerLatency;
  if (next_fault_) [[unlikely]] {
    answer_faulted(due, head, tail);
    return;
  }
  queue_bytes(due, head, tail);
}

// A faulted answer is rare: it is put together in a buffer of its own.
void AnswerSender::answer_faulted(emu::Nanos due, std::span<const std::uint8_t> head,
                                  std::span<const std::uint8_t> tail) {
  std::vector<std::uint8_t> bytes(head.begin(), head.end());
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  AnswerFault fault = std::move(*next_fault_);
  next_fault_.reset();
  const std::size_t at = std::min(fault.position, bytes.size());
  const auto split = bytes.begin() + static_cast<std::ptrdiff_t>(at);
  switch (fault.kind) {
    case AnswerFault::Kind::cut:
      add_bytes({}, std::span(bytes).first(at));
      queue(due, at, std::move(fault.then));
      return;
    case AnswerFault::Kind::delay:
      if (at > 0) queue_bytes(due, {}, std::span(bytes).first(at));
      if (at < bytes.size()) queue_bytes(due + fault.delay, {}, std::span(bytes).subspan(at));
      return;
    case AnswerFault::Kind::replace:
      if (at < bytes.size()) bytes[at] = fault.value;
      break;
    case AnswerFault::Kind::damage: {
      // Every queued byte gets its error from here on (none for the bytes before).
      outbox_errors_.resize(outbox_bytes_.size(), emu::LineError::none);
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        outbox_errors_.push_back(i >= at && i - at < fault.count ? fault.error
                                                                 : emu::LineError::none);
      }
      outbox_bytes_.append(bytes);
      queue(due, bytes.size());
      return;
    }
    case AnswerFault::Kind::insert:
      bytes.insert(split, fault.inserted.begin(), fault.inserted.end());
      break;
  }
  queue_bytes(due, {}, bytes);
}

void AnswerSender::after_answers(std::function<void()> action) {
  if (outbox_head_ == outbox_.size()) {
    action();
    return;
  }
  // An empty entry with the last one's due time runs its action right after those bytes, in queue
  // order.
  queue(outbox_.back().due, 0, std::move(action));
}

void AnswerSender::queue_bytes(emu::Nanos due, std::span<const std::uint8_t> first,
                               std::span<const std::uint8_t> rest) {
  add_bytes(first, rest);
  queue(due, first.size() + rest.size());
}

void AnswerSender::add_bytes(std::span<const std::uint8_t> first,
                             std::span<const std::uint8_t> rest) {
  // The first part is the ACK or nothing: a byte pushed costs less than a range copied.
  for (const std::uint8_t byte : first) outbox_bytes_.push_back(byte);
  outbox_bytes_.append(rest);
  if (!outbox_errors_.empty()) outbox_errors_.resize(outbox_bytes_.size(), emu::LineError::none);
}

void AnswerSender::queue(emu::Nanos due, std::size_t size, std::function<void()> then) {
  const bool has_then = static_cast<bool>(then);
  if (has_then) thens_.push_back(std::move(then));
  queue_answer({due, size, has_then});
}

void AnswerSender::queue(emu::Nanos due, std::size_t size) {
  queue_answer({due, size, false});
}

void AnswerSender::queue_answer(const Outgoing& answer) {
  const emu::Nanos start = std::max(answer.due, line_free_at_);
  line_free_at_ = start + static_cast<emu::Nanos>(answer.size) * format_.byte_time();
  outbox_.push_back(answer);
  schedule_flush();
}

void AnswerSender::schedule_flush() {
  if (flush_timer_.armed() || outbox_head_ == outbox_.size()) return;
  flush_timer_.arm_at(outbox_[outbox_head_].due);
}

void AnswerSender::flush_due(void* sender) {
  static_cast<AnswerSender*>(sender)->flush();
}

void AnswerSender::discard() {
  outbox_.clear();
  outbox_head_ = 0;
  outbox_bytes_.clear();
  outbox_errors_.clear();
  bytes_head_ = 0;
  thens_.clear();
  thens_head_ = 0;
  next_fault_.reset();
  flush_timer_.disarm();
}

void AnswerSender::forget_sent() {
  outbox_bytes_.erase_front(bytes_head_);
  if (!outbox_errors_.empty()) outbox_errors_.erase_front(bytes_head_);
  bytes_head_ = 0;
  outbox_.erase_front(outbox_head_);
  outbox_head_ = 0;
  thens_.erase(thens_.begin(), thens_.begin() + static_cast<std::ptrdiff_t>(thens_head_));
  thens_head_ = 0;
}

void AnswerSender::flush() {
  // One answer at a time: what runs after an answer may queue or discard others.
  while (outbox_head_ < outbox_.size() && outbox_[outbox_head_].due <= clock_.now()) {
    const std::size_t size = outbox_[outbox_head_].size;
    // Taken out before it runs: what it does may change the outbox.
    std::function<void()> then;
    if (outbox_[outbox_head_].then) then = std::move(thens_[thens_head_++]);
    ++outbox_head_;
    const std::size_t first = bytes_head_;
    bytes_head_ += size;
    for (std::size_t i = first; i < first + size; ++i) {
      std::uint8_t byte = outbox_bytes_[i];
      if (garble_left_ > 0) {
        byte ^= 0xFF;
        --garble_left_;
      }
      const emu::LineError error =
          outbox_errors_.empty() ? emu::LineError::none : outbox_errors_[i];
      if (error == emu::LineError::none) {
        port_.send(byte);
      } else {
        port_.send_damaged(byte, error);
      }
    }
    if (outbox_head_ == outbox_.size()) {
      // All sent: the buffers start again from the front.
      outbox_.clear();
      outbox_head_ = 0;
      outbox_bytes_.clear();
      outbox_errors_.clear();
      bytes_head_ = 0;
      thens_.clear();
      thens_head_ = 0;
    } else if (bytes_head_ >= kCompactAt && 2 * bytes_head_ >= outbox_bytes_.size()) {
      // A queue that never empties (a long delay) drops what has left.
      forget_sent();
    }
    if (then) then();
  }
  schedule_flush();
}

}  // namespace fpdrv::printer
