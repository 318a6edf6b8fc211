#include "printer/answer_sender.h"

#include <algorithm>

#include "printer/protocol.h"

namespace fpdrv::printer {

AnswerSender::~AnswerSender() {
  if (outbox_event_) clock_.cancel(*outbox_event_);
}

void AnswerSender::answer(std::span<const std::uint8_t> bytes) {
  const emu::Nanos due = clock_.now() + kAnswerLatency;
  const emu::Nanos start = std::max(due, line_free_at_);
  line_free_at_ = start + static_cast<emu::Nanos>(bytes.size()) * format_.byte_time();
  outbox_.push_back({due, bytes.size()});
  outbox_bytes_.insert(outbox_bytes_.end(), bytes.begin(), bytes.end());
  if (!outbox_event_) {
    outbox_event_ = clock_.schedule_at(outbox_.front().due, [this] { flush(); });
  }
}

void AnswerSender::discard() {
  outbox_.clear();
  outbox_bytes_.clear();
  if (outbox_event_) {
    clock_.cancel(*outbox_event_);
    outbox_event_.reset();
  }
}

void AnswerSender::flush() {
  outbox_event_.reset();
  const emu::Nanos now = clock_.now();
  std::size_t sent = 0;
  std::size_t sent_bytes = 0;
  while (sent < outbox_.size() && outbox_[sent].due <= now) {
    for (std::size_t i = 0; i < outbox_[sent].size; ++i) {
      std::uint8_t byte = outbox_bytes_[sent_bytes + i];
      if (garble_left_ > 0) {
        byte ^= 0xFF;
        --garble_left_;
      }
      port_.send(byte);
    }
    sent_bytes += outbox_[sent].size;
    ++sent;
  }
  outbox_.erase(outbox_.begin(), outbox_.begin() + static_cast<std::ptrdiff_t>(sent));
  outbox_bytes_.erase(outbox_bytes_.begin(),
                      outbox_bytes_.begin() + static_cast<std::ptrdiff_t>(sent_bytes));
  if (!outbox_.empty()) {
    outbox_event_ = clock_.schedule_at(outbox_.front().due, [this] { flush(); });
  }
}

}  // namespace fpdrv::printer
