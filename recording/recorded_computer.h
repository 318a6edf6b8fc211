// The computer's side of a recording, played to a printer (the virtual one) in virtual
// time: each of the recorded computer's bytes reaches the printer when it was recorded,
// and what the printer sends back is compared byte by byte with what the recorded
// printer sent. It answers "would our printer model have said the same?".
//
//   RecordedComputer computer(clock, recording);
//   VirtualPrinter printer(clock, computer);   // the port exists before the peer
//   computer.attach_peer(printer);
//   clock.advance_to(computer.end_time());
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "emu/serial_line.h"
#include "emu/virtual_clock.h"
#include "recording/recording.h"

namespace fpdrv::recording {

// Where the printer's answers first left the recorded printer's.
struct AnswerDifference {
  std::uint64_t position = 0;            // the printer's bytes before the one that differs
  emu::Nanos at = 0;                     // when it came (none came: the end)
  emu::Nanos recorded_at = 0;            // when the recorded printer sent the expected one
  std::optional<std::uint8_t> expected;  // none: the recorded printer sent no more
  std::optional<std::uint8_t> got;       // none: the printer sent no more
  int line = 0;                          // the recording's line of the expected byte
  std::string answering;                 // the computer's burst before it, as the file has it

  std::string text() const;
};

class RecordedComputer final : public emu::LinePort {
 public:
  RecordedComputer(emu::VirtualClock& clock, const Recording& recording);
  ~RecordedComputer();
  RecordedComputer(const RecordedComputer&) = delete;
  RecordedComputer& operator=(const RecordedComputer&) = delete;

  // Starts playing the computer's bytes to the peer, DTR and RTS asserted.
  void attach_peer(emu::LinePeer& peer);
  // Time enough after the recording's end for the last answers to come.
  emu::Nanos end_time() const;

  // At the end: the first difference, counting answers the printer left out.
  const std::optional<AnswerDifference>& finish();
  const std::optional<AnswerDifference>& difference() const { return difference_; }
  std::uint64_t bytes_compared() const { return received_; }
  std::uint64_t bytes_expected() const { return expected_.size(); }

  // emu::LinePort: the printer's side.
  void send(std::uint8_t byte) override;
  void set_cts(bool) override {}
  void set_dsr(bool) override {}
  void set_format(const emu::LineFormat& format) override { printer_format_ = format; }

 private:
  struct Outgoing {
    std::uint8_t byte;
    emu::Nanos at;
  };
  static void deliver(void* computer);
  void schedule_next();
  void differ(std::optional<std::uint8_t> got);
  void arrived(std::uint8_t byte);
  static void printer_byte_done(void* computer);

  emu::VirtualClock& clock_;
  const Recording& recording_;
  emu::LineFormat line_;
  emu::LinePeer* peer_ = nullptr;
  emu::LineFormat printer_format_{};
  std::vector<Outgoing> outgoing_;  // the computer's bytes, when each completes
  std::size_t next_out_ = 0;
  emu::VirtualClock::EventId out_event_ = 0;
  std::vector<std::uint8_t> expected_;  // the recorded printer's bytes
  std::vector<emu::Nanos> expected_at_;
  std::vector<std::size_t> expected_item_;   // the burst each came in
  std::vector<std::size_t> answering_item_;  // the computer's burst before that (or npos)
  // The printer's bytes on the wire: each completes a byte time after the one before.
  std::vector<std::uint8_t> in_flight_;
  std::size_t in_flight_head_ = 0;
  emu::Nanos line_free_at_ = 0;
  std::uint64_t received_ = 0;
  std::optional<AnswerDifference> difference_;
};

}  // namespace fpdrv::recording
