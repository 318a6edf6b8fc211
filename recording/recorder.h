// Records a serial line to a file as it passes: the bytes grouped into bursts (a burst
// ends at a change of direction or a gap longer than a byte time and a slack), and the
// line events between them.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emu/serial_line.h"
#include "recording/recording.h"

namespace fpdrv::recording {

// Bytes timed by this program's clock follow each other within a few microseconds (the
// driver feeds its UART by polling); bytes that came through a device in real time carry
// the jitter of its wake-ups.
inline constexpr emu::Nanos kVirtualTimeSlack = 20 * emu::kMicrosecond;
inline constexpr emu::Nanos kRealTimeSlack = 2 * emu::kMillisecond;

class Recorder {
 public:
  // Opens path for writing (truncated) and writes the header (naming this fpdrv when it
  // names none). Throws std::runtime_error naming the file and why when it cannot be
  // written.
  Recorder(const std::string& path, const Header& header, emu::Nanos slack);
  ~Recorder();  // finishes the recording, if finish() was not called
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // A plain callback, for a line's monitor (it runs for every byte).
  static void record_byte(void* recorder, emu::LineDirection direction, std::uint8_t byte,
                          emu::Nanos at) {
    static_cast<Recorder*>(recorder)->on_byte(direction, byte, at);
  }
  static void record_event(void* recorder, const emu::LineEvent& event) {
    static_cast<Recorder*>(recorder)->on_event(event);
  }
  void on_byte(emu::LineDirection direction, std::uint8_t byte, emu::Nanos at) {
    if (!burst_.empty() && (direction != direction_ || at - last_at_ > byte_time_ + slack_)) {
      end_burst();
    }
    if (burst_.empty()) {
      direction_ = direction;
      first_at_ = at;
    }
    burst_.push_back(byte);
    last_at_ = at;
  }
  void on_event(const emu::LineEvent& event);
  // Writes what is held back and flushes the file (before a host call's result is shown,
  // so that a session stopped without warning loses little).
  void flush();
  // Ends the recording at `end`; nothing is recorded after it.
  void finish(emu::Nanos end);

  const std::string& path() const { return path_; }
  // The file could not be written in full (a full disk): why; nullopt while it took all.
  std::optional<std::string> failure() const;

 private:
  void end_burst();

  std::string path_;
  std::ofstream file_;
  Writer writer_;
  emu::Nanos byte_time_;
  emu::Nanos slack_;
  std::vector<std::uint8_t> burst_;
  emu::LineDirection direction_ = emu::LineDirection::to_peer;
  emu::Nanos first_at_ = 0;
  emu::Nanos last_at_ = 0;
  bool finished_ = false;
  int error_number_ = 0;
};

// The computer's local time now, "YYYY-MM-DD HH:MM:SS": a recording's start.
std::string local_time_text();

}  // namespace fpdrv::recording
