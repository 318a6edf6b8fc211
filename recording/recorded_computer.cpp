#include "recording/recorded_computer.h"

#include <algorithm>

namespace fpdrv::recording {

namespace {

constexpr std::size_t kNone = ~std::size_t{0};
// After the recording's last line, the printer may still be answering.
constexpr emu::Nanos kTimeAfterEnd = 10 * emu::kSecond;

std::string burst_text(const Item& item) {
  std::string text;
  for (const std::uint8_t byte : item.bytes) {
    if (!text.empty()) text += ' ';
    text += byte_text(byte);
    if (text.size() >= 24) {
      text += " ...";
      break;
    }
  }
  return text + " (line " + std::to_string(item.line) + ")";
}

}  // namespace

std::string AnswerDifference::text() const {
  const std::string number = std::to_string(position + 1);
  std::string text;
  if (!got) {
    text = "the printer sent no byte " + number + ": the recorded one sent " +
           byte_text(expected.value_or(0)) + " (line " + std::to_string(line) + ", at " +
           ms_text(recorded_at) + ")";
  } else if (!expected) {
    text = "the printer's byte " + number + ", " + byte_text(*got) + " at " + ms_text(at) +
           ", goes beyond the recorded printer's (it sent " + std::to_string(position) + " bytes)";
  } else {
    text = "the printer's byte " + number + " at " + ms_text(at) +
           " differs: the recorded one sent " + byte_text(*expected) + " (line " +
           std::to_string(line) + ", at " + ms_text(recorded_at) + "), the model " +
           byte_text(*got);
  }
  if (!answering.empty()) text += ", answering " + answering;
  return text;
}

RecordedComputer::RecordedComputer(emu::VirtualClock& clock, const Recording& recording)
    : clock_(clock), recording_(recording), line_(recording.header.line) {
  const emu::Nanos byte_time = line_.byte_time();
  std::size_t last_computer_burst = kNone;
  const auto& items = recording_.items;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    if (item.is_event) continue;
    for (std::size_t j = 0; j < item.bytes.size(); ++j) {
      const emu::Nanos at = item.at + static_cast<emu::Nanos>(j) * byte_time;
      if (item.direction == emu::LineDirection::to_peer) {
        outgoing_.push_back({item.bytes[j], at});
      } else {
        expected_.push_back(item.bytes[j]);
        expected_at_.push_back(at);
        expected_item_.push_back(i);
        answering_item_.push_back(last_computer_burst);
      }
    }
    if (item.direction == emu::LineDirection::to_peer) last_computer_burst = i;
  }
}

RecordedComputer::~RecordedComputer() {
  if (out_event_ != 0) clock_.cancel(out_event_);
}

void RecordedComputer::attach_peer(emu::LinePeer& peer) {
  peer_ = &peer;
  peer.on_modem_control(true, true);
  schedule_next();
}

emu::Nanos RecordedComputer::end_time() const {
  return recording_.end + kTimeAfterEnd;
}

void RecordedComputer::schedule_next() {
  if (next_out_ >= outgoing_.size() || peer_ == nullptr) return;
  out_event_ = clock_.schedule_at(std::max(outgoing_[next_out_].at, clock_.now()),
                                  &RecordedComputer::deliver, this);
}

void RecordedComputer::deliver(void* computer) {
  auto& self = *static_cast<RecordedComputer*>(computer);
  self.out_event_ = 0;
  const std::uint8_t byte = self.outgoing_[self.next_out_++].byte;
  if (self.printer_format_ == self.line_) {
    self.peer_->on_byte(byte);
  } else {
    self.peer_->on_framing_error();
  }
  self.schedule_next();
}

// The printer's byte is on the wire for a byte time, after any before it.
void RecordedComputer::send(std::uint8_t byte) {
  in_flight_.push_back(byte);
  const emu::Nanos done = std::max(clock_.now(), line_free_at_) + printer_format_.byte_time();
  line_free_at_ = done;
  clock_.schedule_at(done, &RecordedComputer::printer_byte_done, this);
}

void RecordedComputer::printer_byte_done(void* computer) {
  auto& self = *static_cast<RecordedComputer*>(computer);
  const std::uint8_t byte = self.in_flight_[self.in_flight_head_++];
  if (self.in_flight_head_ == self.in_flight_.size()) {
    self.in_flight_.clear();
    self.in_flight_head_ = 0;
  }
  self.arrived(byte);
}

void RecordedComputer::arrived(std::uint8_t byte) {
  if (difference_) return;
  if (received_ >= expected_.size() || expected_[received_] != byte) {
    differ(byte);
    return;
  }
  ++received_;
}

void RecordedComputer::differ(std::optional<std::uint8_t> got) {
  AnswerDifference found;
  found.position = received_;
  found.at = clock_.now();
  found.got = got;
  if (received_ < expected_.size()) {
    found.expected = expected_[received_];
    found.recorded_at = expected_at_[received_];
    found.line = recording_.items[expected_item_[received_]].line;
    if (answering_item_[received_] != kNone) {
      found.answering = burst_text(recording_.items[answering_item_[received_]]);
    }
  }
  difference_ = std::move(found);
}

const std::optional<AnswerDifference>& RecordedComputer::finish() {
  if (!difference_ && received_ < expected_.size()) differ(std::nullopt);
  return difference_;
}

}  // namespace fpdrv::recording
