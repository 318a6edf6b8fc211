// A recorded session of a serial line, as text: a header, then one line per burst or line
// event, in the order they happened.
//
//   fpdrv-recording 1
//   fpdrv 0.1.0
//   line 9600 8E1
//   source virtual printer
//   printer clock 2025-01-25 14:30
//   pc-time 12:00:00
//   start 2027-01-03 04:58:31
//          0.000 ; CTS high
//     541234.125 > 1B 35  ; clock
//     552692.500 < 06 32 35 30
//    5000000.000 ; parity error on 06
//   repeat 12 every 1000000.000
//   end 9000000.000
//
// Times are microseconds since the session began (three decimals: the nanosecond), when
// the burst's first byte or the event completed on the line. A burst's bytes followed
// each other at the line's byte time. "repeat N every P" stands for the two bursts above
// it happening N more times, each P microseconds after the one before (runs of polls stay
// one line; nothing is lost). "end" closes the file: a file without it was cut short.
// Text after ";" on a burst's line is a note for the reader. Lines starting with "#" are
// comments.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "emu/serial_line.h"

namespace fpdrv::recording {

inline constexpr int kFormatVersion = 1;

struct Header {
  std::string fpdrv_version;
  emu::LineFormat line{};
  std::string source;                // what was on the line: "virtual printer", a device
  std::vector<std::string> printer;  // the virtual printer's settings; none for a real one
  std::string pc_time;               // the PC's time of day at start, "HH:MM:SS"
  std::string start;                 // the session's start, local time
};

// One line of the body: a burst of bytes one way, or a line event.
struct Item {
  bool is_event = false;
  emu::LineDirection direction = emu::LineDirection::to_peer;
  emu::Nanos at = 0;
  std::vector<std::uint8_t> bytes;  // a burst's bytes
  emu::LineEventKind event = emu::LineEventKind::cts_high;
  std::uint8_t byte = 0;  // an event's damaged byte
  std::string reason;     // why a device went away
  int line = 0;           // the file's line it was read from
};

struct Recording {
  Header header;
  std::vector<Item> items;  // repeats expanded
  emu::Nanos end = 0;
};

// "CTS low", "parity error on 06", "framing error on 1B at the printer", "device gone: why".
std::string event_text(emu::LineEventKind kind, emu::LineDirection direction, std::uint8_t byte,
                       std::string_view reason);
std::string event_text(const emu::LineEvent& event);
// "9600 8E1".
std::string line_format_text(const emu::LineFormat& format);
std::optional<emu::LineFormat> parse_line_format(std::string_view text);
// Microseconds with three decimals.
std::string time_text(emu::Nanos at);
// Milliseconds with three decimals, as the trace shows times: "541.234 ms".
std::string ms_text(emu::Nanos at);
// A byte in hex: "1B".
std::string byte_text(std::uint8_t byte);
// The name of a burst that starts with ESC and a command byte from the computer, or
// "refused" for one that starts with a NAK from the printer; none otherwise. A burst's
// note in a recording, and each command's name in the trace.
std::optional<std::string_view> burst_note(emu::LineDirection direction,
                                           std::span<const std::uint8_t> bytes);

// Writes a recording as it happens: bursts and events in order, runs of a repeated pair of
// bursts folded into one repeat line.
class Writer {
 public:
  Writer(std::ostream& out, const Header& header);
  void burst(emu::LineDirection direction, emu::Nanos at, std::span<const std::uint8_t> bytes);
  void event(const emu::LineEvent& event);
  // Writes what is held back (a run of repeats) and the end line.
  void finish(emu::Nanos end);
  // Writes what is held back so far; a run may then start afresh.
  void flush();

 private:
  struct Burst {
    emu::LineDirection direction;
    emu::Nanos at;
    std::vector<std::uint8_t> bytes;
  };
  void write_burst(const Burst& burst);
  void end_run();
  bool same_shape(const Burst& a, const Burst& b) const {
    return a.direction == b.direction && a.bytes == b.bytes;
  }

  std::ostream& out_;
  std::string text_;
  // The last two bursts written (as far as a run goes, the last repeat of them), and the
  // bursts held back while they may repeat them.
  std::vector<Burst> last_;
  std::vector<Burst> held_;
  std::uint64_t repeats_ = 0;
  emu::Nanos period_ = 0;
};

// Reads a whole recording. On failure error is "NAME:LINE: what is wrong".
std::optional<Recording> read_recording(std::istream& in, std::string_view name,
                                        std::string& error);
std::optional<Recording> read_recording_file(const std::string& path, std::string& error);

// Whether two paths name one file (the same text, a link, another spelling), so that
// writing one would truncate the other.
bool same_file(const std::string& a, const std::string& b);

}  // namespace fpdrv::recording
