// A peer for tests: answers given requests with given bytes at given delays, sends bytes
// at given times, drives CTS and DSR on request, and records what it received.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "emu/serial_line.h"
#include "emu/virtual_clock.h"

namespace fpdrv::testing {

using emu::LineFormat;
using emu::LinePeer;
using emu::LinePort;
using emu::Nanos;
using emu::VirtualClock;

class ScriptedPeer final : public LinePeer {
 public:
  using Bytes = std::vector<std::uint8_t>;

  // Part of an answer: bytes queued on the line `delay` after the request's last byte.
  struct Reply {
    Nanos delay = 0;
    Bytes bytes;
  };

  // Asserts CTS and DSR at once; uses the line's default format (9600 8E1).
  ScriptedPeer(VirtualClock& clock, LinePort& port);
  ~ScriptedPeer();
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  // Answers are taken in the order given, each once: an answer fires when the bytes
  // received since the previous answer fired end with `request`.
  void answer(Bytes request, std::vector<Reply> replies);
  // Queues bytes on the line now, or at an absolute virtual time.
  void send_now(const Bytes& bytes);
  void send_at(Nanos when, Bytes bytes);

  void set_cts(bool asserted) { port_.set_cts(asserted); }
  void set_dsr(bool asserted) { port_.set_dsr(asserted); }
  void set_format(const LineFormat& format) { port_.set_format(format); }

  const Bytes& received() const { return received_; }
  const std::vector<Nanos>& received_at() const { return received_at_; }
  int framing_errors() const { return framing_errors_; }
  std::size_t answers_pending() const { return answers_.size(); }
  bool dtr() const { return dtr_; }
  bool rts() const { return rts_; }
  void clear_received();

  // LinePeer
  void on_byte(std::uint8_t byte) override;
  void on_framing_error() override { ++framing_errors_; }
  void on_modem_control(bool dtr, bool rts) override {
    dtr_ = dtr;
    rts_ = rts;
  }

 private:
  struct Answer {
    Bytes request;
    std::vector<Reply> replies;
  };

  void schedule_send(Nanos when, Bytes bytes);

  VirtualClock& clock_;
  LinePort& port_;
  std::deque<Answer> answers_;
  Bytes since_last_answer_;
  Bytes received_;
  std::vector<Nanos> received_at_;
  std::vector<VirtualClock::EventId> scheduled_;
  int framing_errors_ = 0;
  bool dtr_ = false;
  bool rts_ = false;
};

}  // namespace fpdrv::testing
