#include "recording/replay_peer.h"

#include <algorithm>

namespace fpdrv::recording {

std::string Divergence::text() const {
  const std::string number = std::to_string(position + 1);
  std::string text;
  if (!got && !got_other_format) {
    text = "the driver stopped short: the recording expects its byte " + number + ", " +
           byte_text(expected.value_or(0)) + " (line " + std::to_string(line) + ", at " +
           ms_text(recorded_at) + ")";
  } else if (!expected) {
    text = "the driver's byte " + number + ", " +
           (got ? byte_text(*got) : std::string("a byte in another format")) + " at " +
           ms_text(at) + ", goes beyond the recording (its computer sent " +
           std::to_string(position) + " bytes)";
  } else {
    text = "the driver's byte " + number + " at " + ms_text(at) + " differs: expected " +
           byte_text(*expected) + " (line " + std::to_string(line) + " of the recording, at " +
           ms_text(recorded_at) + "), got " +
           (got ? byte_text(*got) : std::string("a byte in another format"));
  }
  // The driver stopped short after its last call; a byte it sent was sent during one.
  if (!call.empty()) text += (!got && !got_other_format ? ", after " : ", during ") + call;
  return text;
}

ReplayPeer::ReplayPeer(emu::VirtualClock& clock, emu::LinePort& port, Recording recording)
    : clock_(clock),
      port_(port),
      recording_(std::move(recording)),
      byte_time_(recording_.header.line.byte_time()) {
  port_.set_format(recording_.header.line);
  compile();
  received_at_.reserve(expected_.size());
  last_action_at_ = clock_.now();
  run_due_modem_events();
  schedule_next();
}

// The modem lines the recording starts with are set at once, so that the driver (and a
// recording of the replay) finds them as the recorded computer did.
void ReplayPeer::run_due_modem_events() {
  while (next_action_ < actions_.size()) {
    const Action& action = actions_[next_action_];
    const Item& item = recording_.items[action.item];
    const bool modem = item.is_event && item.event != emu::LineEventKind::device_lost;
    if (!modem || action.after_bytes > 0 || item.at > 0) return;
    ++next_action_;
    set_modem_line(item.event);
  }
}

void ReplayPeer::set_modem_line(emu::LineEventKind kind) {
  using Kind = emu::LineEventKind;
  if (kind == Kind::cts_low || kind == Kind::cts_high) port_.set_cts(kind == Kind::cts_high);
  if (kind == Kind::dsr_low || kind == Kind::dsr_high) port_.set_dsr(kind == Kind::dsr_high);
}

ReplayPeer::~ReplayPeer() {
  if (pending_ != 0) clock_.cancel(pending_);
}

// The recording as what the computer is expected to send, and what the peer does, each
// with the computer's bytes it waits for and the recorded moment its delay counts from.
void ReplayPeer::compile() {
  struct BurstStart {
    std::uint64_t byte;  // its first byte's number among the computer's
    emu::Nanos at;
  };
  std::vector<BurstStart> computer_bursts;
  emu::Nanos last_action_at = 0;
  const auto& items = recording_.items;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    const bool from_computer = item.direction == emu::LineDirection::to_peer;
    if (!item.is_event && from_computer) {
      computer_bursts.push_back({expected_.size(), item.at});
      for (std::size_t j = 0; j < item.bytes.size(); ++j) {
        expected_.push_back(item.bytes[j]);
        expected_at_.push_back(item.at + static_cast<emu::Nanos>(j) * byte_time_);
        expected_item_.push_back(i);
        expected_other_format_.push_back(false);
      }
      continue;
    }
    const bool damage = item.is_event && (item.event == emu::LineEventKind::parity_error ||
                                          item.event == emu::LineEventKind::framing_error);
    if (damage && from_computer) {
      // The computer's last byte reached the printer in another format.
      if (!expected_.empty() && expected_.back() == item.byte) expected_other_format_.back() = true;
      continue;
    }
    if (damage) {
      // A byte of the printer's arrived damaged: the last of the burst just above.
      if (!actions_.empty() && actions_.back().item + 1 == i && !items[i - 1].is_event &&
          items[i - 1].bytes.back() == item.byte) {
        actions_.back().damaged_last = item.event == emu::LineEventKind::parity_error ? 1 : 2;
      }
      continue;
    }
    // It waits for the computer's bytes that had arrived when it began: a printer may
    // start its answer while the last byte of a command is still on the wire.
    const emu::Nanos began = item.is_event ? item.at : item.at - byte_time_;
    std::uint64_t after = expected_.size();
    while (after > 0 && expected_at_[after - 1] > began) --after;
    // Its delay counts from the latest thing before it: the start of the computer's last
    // burst it waits for, or the peer's own action before it.
    std::size_t burst = computer_bursts.size();
    while (burst > 0 && computer_bursts[burst - 1].byte >= after) --burst;
    Action action{i, after, last_action_at, kNoByte};
    if (burst > 0 && computer_bursts[burst - 1].at >= last_action_at) {
      action.anchor_recorded = computer_bursts[burst - 1].at;
      action.anchor_byte = computer_bursts[burst - 1].byte;
    }
    actions_.push_back(action);
    last_action_at = item.at;
  }
}

void ReplayPeer::schedule_next() {
  if (gone_ || divergence_ || pending_ != 0 || next_action_ >= actions_.size()) return;
  const Action& action = actions_[next_action_];
  if (received_ < action.after_bytes) return;  // the computer has not sent it all yet
  const Item& item = recording_.items[action.item];
  const emu::Nanos anchor = action.anchor_byte != kNoByte
                                ? std::max(received_at_[action.anchor_byte], last_action_at_)
                                : last_action_at_;
  const emu::Nanos delay = std::max<emu::Nanos>(0, item.at - action.anchor_recorded);
  emu::Nanos when = anchor + delay;
  // A burst is started a byte time early, so that its first byte completes on time.
  if (!item.is_event) when -= byte_time_;
  pending_ = clock_.schedule_at(std::max(when, clock_.now()), &ReplayPeer::fire, this);
}

void ReplayPeer::fire(void* peer) {
  static_cast<ReplayPeer*>(peer)->run_action();
}

void ReplayPeer::run_action() {
  pending_ = 0;
  const Action& action = actions_[next_action_++];
  const Item& item = recording_.items[action.item];
  const emu::Nanos now = clock_.now();
  if (!item.is_event) {
    const std::size_t count = item.bytes.size();
    for (std::size_t i = 0; i < count; ++i) {
      if (i + 1 == count && action.damaged_last != 0) {
        port_.send_damaged(item.bytes[i], action.damaged_last == 1 ? emu::LineError::parity
                                                                   : emu::LineError::framing);
      } else {
        port_.send(item.bytes[i]);
      }
    }
    last_action_at_ = now + byte_time_;  // when its first byte completes
  } else {
    last_action_at_ = now;
    if (item.event == emu::LineEventKind::device_lost) {
      gone_ = true;
      if (lost_listener_) lost_listener_(item.reason.empty() ? "gone" : item.reason);
      return;
    }
    set_modem_line(item.event);
  }
  schedule_next();
}

void ReplayPeer::on_byte(std::uint8_t byte) {
  if (divergence_) return;
  if (received_ >= expected_.size() || byte != expected_[received_] ||
      expected_other_format_[received_]) {
    diverge(byte, false);
    return;
  }
  received_at_.push_back(clock_.now());
  ++received_;
  schedule_next();
}

void ReplayPeer::on_framing_error() {
  if (divergence_) return;
  if (received_ < expected_.size() && expected_other_format_[received_]) {
    received_at_.push_back(clock_.now());
    ++received_;
    schedule_next();
    return;
  }
  diverge(std::nullopt, true);
}

void ReplayPeer::diverge(std::optional<std::uint8_t> got, bool other_format) {
  Divergence found;
  found.position = received_;
  found.at = clock_.now();
  found.got = got;
  found.got_other_format = other_format;
  if (received_ < expected_.size()) {
    found.expected = expected_[received_];
    found.recorded_at = expected_at_[received_];
    found.line = recording_.items[expected_item_[received_]].line;
  }
  found.call = call_;
  divergence_ = std::move(found);
  if (pending_ != 0) clock_.cancel(pending_);
  pending_ = 0;
  if (divergence_listener_) divergence_listener_(*divergence_);
}

const std::optional<Divergence>& ReplayPeer::finish() {
  if (!divergence_ && received_ < expected_.size()) diverge(std::nullopt, false);
  return divergence_;
}

}  // namespace fpdrv::recording
