// The printer's side of a recording, played back as a device on the line: it answers
// the computer with the recorded printer's bytes and line events, each once the computer
// has sent everything it was recorded after, at the recorded delay from the latest thing
// before it (the start of the computer's burst it answers, or the printer's burst or event
// before it). So the replay
// follows the driver's own pace: a wait of the driver that ends on another tick than
// when recorded shifts the answers with it, and is no difference. What the driver sends
// is compared byte by byte with the recorded computer's bytes; at the first that differs
// the peer notes it and falls silent.
//
//   ReplayPeer peer(clock, line.peer_port(), recording);   // the port exists before the peer
//   line.attach_peer(peer);
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "emu/serial_line.h"
#include "emu/virtual_clock.h"
#include "recording/recording.h"

namespace fpdrv::recording {

// Where the driver's traffic left the recording.
struct Divergence {
  std::uint64_t position = 0;            // the driver's bytes before the one that differs
  emu::Nanos at = 0;                     // when it was seen
  emu::Nanos recorded_at = 0;            // when the expected byte was sent in the recording
  std::optional<std::uint8_t> expected;  // none: the recording has no more from the computer
  std::optional<std::uint8_t> got;       // none: the driver stopped short, or (framing) sent
  bool got_other_format = false;         //   a byte in another format than the line's
  int line = 0;                          // the recording's line of the expected byte
  std::string call;                      // the host call running (stopped short: the last)

  // "the driver's byte 12 (at 541.234 ms; line 9 of the recording at 541.230 ms)
  // differs: expected 1B, got 1C, during CFSTART"
  std::string text() const;
};

class ReplayPeer final : public emu::LinePeer {
 public:
  ReplayPeer(emu::VirtualClock& clock, emu::LinePort& port, Recording recording);
  ~ReplayPeer();
  ReplayPeer(const ReplayPeer&) = delete;
  ReplayPeer& operator=(const ReplayPeer&) = delete;

  // emu::LinePeer
  void on_byte(std::uint8_t byte) override;
  void on_framing_error() override;

  // Called when the recording says the device went away (after which the peer is silent).
  void set_lost_listener(std::function<void(const std::string&)> listener) {
    lost_listener_ = std::move(listener);
  }
  // Called once, when the driver's traffic first differs.
  void set_divergence_listener(std::function<void(const Divergence&)> listener) {
    divergence_listener_ = std::move(listener);
  }

  const Recording& recording() const { return recording_; }
  const std::optional<Divergence>& divergence() const { return divergence_; }
  // At the end of a session: a recording that expected more from the computer is a
  // divergence too (the driver stopped short). Returns the divergence, if any.
  const std::optional<Divergence>& finish();
  // The host call running, named in a divergence found during it.
  void set_call(std::string call) { call_ = std::move(call); }

  std::uint64_t bytes_matched() const { return received_; }
  std::uint64_t bytes_expected() const { return expected_.size(); }

 private:
  // Something the peer does: send a burst, change a modem line, go away.
  struct Action {
    std::size_t item;            // in recording_.items
    std::uint64_t after_bytes;   // the computer's bytes it comes after
    emu::Nanos anchor_recorded;  // when the latest thing before it happened, recorded
    std::uint64_t anchor_byte;   // that latest thing is the computer's burst from this
                                 // byte on; kNoByte: the peer's own action before it
    int damaged_last = 0;        // a burst's last byte is sent damaged (1 parity, 2 framing)
  };
  static constexpr std::uint64_t kNoByte = ~std::uint64_t{0};
  void compile();
  void run_due_modem_events();
  void set_modem_line(emu::LineEventKind kind);
  void schedule_next();
  static void fire(void* peer);
  void run_action();
  void diverge(std::optional<std::uint8_t> got, bool other_format);

  emu::VirtualClock& clock_;
  emu::LinePort& port_;
  Recording recording_;
  emu::Nanos byte_time_;
  std::vector<std::uint8_t> expected_;       // the computer's bytes, in order
  std::vector<emu::Nanos> expected_at_;      // when each completed, recorded
  std::vector<std::size_t> expected_item_;   // the burst each came in
  std::vector<bool> expected_other_format_;  // arrived at the printer in another format
  std::vector<emu::Nanos> received_at_;      // when each arrived here
  std::vector<Action> actions_;
  std::size_t next_action_ = 0;
  emu::Nanos last_action_at_ = 0;  // when the last action ran (or the start)
  emu::VirtualClock::EventId pending_ = 0;
  std::uint64_t received_ = 0;
  bool gone_ = false;
  std::optional<Divergence> divergence_;
  std::string call_;
  std::function<void(const std::string&)> lost_listener_;
  std::function<void(const Divergence&)> divergence_listener_;
};

}  // namespace fpdrv::recording
