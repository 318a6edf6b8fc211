// The trace of a serial line as text: bytes grouped into bursts, one line per burst.
//
// Plain form (what scripts and tools compare, so it stays as it is):
//   > 1B 35  ; clock
//   < 06 32 35 30 31 32 35 31 34 33 30
// ">" for bytes the computer sent, "<" for bytes the printer sent, upper-case hex; a
// command from the computer is named, a refusal from the printer marked.
//
// Timed form (--trace-times, .trace times): the time in milliseconds, the bytes in rows
// of 16, the code page 852 text of the printable bytes, and a line when a command got no
// answer before the wait ended:
//      541.234 ms  > 1B 35                                            |.5|  ; clock
//     5546.412 ms    no answer after 5005 ms
//
// With the wall clock (--trace-times=wall) the timed form shows the PC's time of day
// instead, "14:30:05.123456", to match a till program's own log; on a device that is the
// computer's local time.
//
// The richer forms (timed, or any trace written to a file) also mark each host call, so
// the bytes can be told apart by the call that sent them:
//   ; call CFGETTIME(@0, @0)
//   > 1B 35  ; clock
//   < 06 31 34 33 30 ...
//   ; CFGETTIME(@14, @30) = 0, CFERROR 0
// The plain form on the console's own output carries no markers.
//
// The richer forms also decode what the bytes mean (LineDecoder): status replies by bit
// name, the clock, the tax rates, the receipt line record, the receipt total (and ESC 0x07
// outside a receipt for what it is), text lines, display texts:
//   > 1B 55  ; status 2
//   < 06 03  ; status 2: busy, paper_out
// The plain form keeps the command's name alone.
//
// Line events (CTS and DSR changes, damaged bytes, a device gone) are shown in the timed
// form and in a trace file, as "; CTS low" lines; the plain trace on the console's own
// stream leaves them out, so that it stays as scripts compare it.
//
// format_burst() and format_no_answer() are the formatter alone (direction, bytes,
// time), for any program that watches a line; LineTrace groups bytes as they pass.
#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/line_decoder.h"
#include "driver/host/host_args.h"
#include "emu/serial_line.h"
#include "emu/virtual_clock.h"

namespace fpdrv::console {

enum class TraceForm : std::uint8_t { plain, timed };

// A burst's bytes follow each other within a byte time and a slack: a few microseconds
// for bytes timed by this program's clock; bytes that came from another program in real
// time carry the jitter of its wake-ups and ours.
inline constexpr emu::Nanos kVirtualBurstSlack = 20 * emu::kMicrosecond;
inline constexpr emu::Nanos kRealTimeBurstSlack = 5 * emu::kMillisecond;
struct BurstSlack {
  emu::Nanos to_peer = kVirtualBurstSlack;    // bytes the computer sent
  emu::Nanos from_peer = kVirtualBurstSlack;  // bytes the printer sent
};

// Bytes in a timed row.
inline constexpr std::size_t kTraceRowBytes = 16;
// A command the printer has not answered within this long counts as unanswered.
inline constexpr emu::Nanos kNoAnswerAfter = 1000 * emu::kMillisecond;

// A burst's line names, after "  ; ", every command in it ("; operator, receipt close"),
// each as a recording's note names it (recording::burst_note).

// Appends the lines of one burst (each ended by '\n'); `at` is when its first byte
// completed. An empty burst appends nothing.
void format_burst(TraceForm form, emu::LineDirection direction, std::span<const std::uint8_t> bytes,
                  emu::Nanos at, std::string& out);
// The same with the given annotation in place of the plain one (empty: none).
void format_burst(TraceForm form, emu::LineDirection direction, std::span<const std::uint8_t> bytes,
                  emu::Nanos at, std::string_view annotation, std::string& out);
// Appends the timed line for a command unanswered for `waited`, the wait ending at `at`.
void format_no_answer(emu::Nanos at, emu::Nanos waited, std::string& out);
// "CFGETTIME(@14, @30)": the call's arguments as they are now, texts quoted in UTF-8.
std::string format_call(std::string_view name, fpdrv::HostArgs& args);

// Groups the bytes of a line into bursts as they complete and writes each burst when it
// ends: at a change of direction, at a gap longer than a byte time (plus the sender's
// slack), or at flush(). Writes to the given stream, or to a file.
// Passes a host call's arguments through and keeps the number it returns, for the
// call's end marker.
class ResultKeepingArgs final : public fpdrv::HostArgs {
 public:
  explicit ResultKeepingArgs(fpdrv::HostArgs& inner) : inner_(inner) {}
  std::int16_t arg_count() override { return inner_.arg_count(); }
  std::uint16_t arg_kind(std::int16_t n) override { return inner_.arg_kind(n); }
  const char* arg_text(std::int16_t n) override { return inner_.arg_text(n); }
  std::int16_t arg_int16(std::int16_t n) override { return inner_.arg_int16(n); }
  std::int32_t arg_int32(std::int16_t n) override { return inner_.arg_int32(n); }
  void return_number(std::int16_t value) override {
    result_ = value;
    inner_.return_number(value);
  }
  void store_int16(std::int16_t value, std::int16_t n) override { inner_.store_int16(value, n); }
  void store_int32(std::int32_t value, std::int16_t n) override { inner_.store_int32(value, n); }
  void store_text(const char* text, std::int16_t n) override { inner_.store_text(text, n); }
  std::int16_t result() const { return result_; }

 private:
  fpdrv::HostArgs& inner_;
  std::int16_t result_ = 0;
};

class LineTrace {
 public:
  // byte_time: one byte on the line; now: the time a wait ends at (for the timed form).
  LineTrace(std::ostream& out, emu::Nanos byte_time, BurstSlack slack = {},
            std::function<emu::Nanos()> now = {});
  ~LineTrace();
  LineTrace(const LineTrace&) = delete;
  LineTrace& operator=(const LineTrace&) = delete;

  void set_enabled(bool enabled);
  bool enabled() const { return enabled_; }
  void set_form(TraceForm form);
  TraceForm form() const { return form_; }
  // Writes to a file from now on (truncated); on failure says why and changes nothing.
  std::optional<std::string> write_to_file(const std::string& path);
  // The session's recordings: a trace file naming one of them is refused, as writing it
  // would truncate the recording.
  void keep_clear_of(std::vector<std::string> paths) { kept_clear_ = std::move(paths); }
  // Writes to the stream given at construction again (closing a file).
  void write_to_stream();
  // The first trace file that could not be written in full (a full disk, say), with why;
  // nullopt while every file took what it was given.
  const std::optional<std::string>& file_failure() const { return file_failure_; }

  // The timed form's time stamps: the PC's time of day for a line time (none: the line's
  // own milliseconds).
  void set_wall_clock(std::function<emu::Nanos(emu::Nanos at)> time_of_day);
  // Whether host calls are marked: in the timed form, or into a file.
  bool marks_calls() const { return richer(); }
  // A host call as it starts, and as it ended (args then hold its outputs).
  void note_call_start(std::string_view name, fpdrv::HostArgs& args);
  void note_call_end(std::string_view name, fpdrv::HostArgs& args, std::int16_t result,
                     std::int16_t last_error);

  void on_byte(emu::LineDirection direction, std::uint8_t byte, emu::Nanos at);
  // A line event, described by `text` ("CTS low"): ends the burst in progress and, in the
  // timed form or to a file, writes its line.
  void on_event(std::string_view text, emu::Nanos at);
  // Ends the burst in progress, if any; in the timed form also reports a command left
  // without an answer until now.
  void flush();

 private:
  // The timed form, or any trace into a file: call markers and decoded fields.
  bool richer() const { return enabled_ && (form_ == TraceForm::timed || file_ != nullptr); }
  void end_burst();
  // Writes "; text" as a line of its own, stamped with `at` in the timed form.
  void write_marker(std::string_view text, emu::Nanos at);
  emu::Nanos marker_time() const { return now_ ? now_() : last_at_; }
  // Puts the wall-clock stamp of `at` over the time that starts text_, when one is set.
  void restamp(emu::Nanos at);
  void report_no_answer(emu::Nanos wait_end);
  std::ostream& sink();
  // Notes the file's first failed write, if any.
  void note_file_state();

  std::ostream& out_;
  std::unique_ptr<std::ofstream> file_;
  std::string file_path_;
  std::vector<std::string> kept_clear_;
  std::optional<std::string> file_failure_;
  emu::Nanos byte_time_;
  BurstSlack slack_;
  std::function<emu::Nanos()> now_;
  std::function<emu::Nanos(emu::Nanos)> wall_clock_;
  bool enabled_ = false;
  TraceForm form_ = TraceForm::plain;

  LineDecoder decoder_;              // follows every burst, whatever the form
  std::vector<std::uint8_t> burst_;  // reused from burst to burst
  emu::LineDirection direction_ = emu::LineDirection::to_peer;
  emu::Nanos first_at_ = 0;
  emu::Nanos last_at_ = 0;
  bool awaiting_answer_ = false;  // the last burst was a command, and nothing came back yet
  std::string text_;              // the lines being formatted, reused
};

}  // namespace fpdrv::console
