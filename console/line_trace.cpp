/*
 * Writes a line's traffic as text, one entry per burst, to a stream or a file. on_byte collects
 * bytes until the direction changes or the gap grows too long, then end_burst has the burst
 * decoded, formatted and written. Changes of form, clock, target or enabled state, and call marks,
 * first go through flush, which writes what is pending under the old settings. The time of the
 * last byte and the awaiting flag are shared between these steps to report a command that got no
 * answer. text_ is a scratch buffer that each writer clears and refills.
 */
#include "console/line_trace.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "codec/cp852.h"
#include "codec/file_name.h"
#include "codec/host_values.h"
#include "recording/recording.h"

namespace fpdrv::console {

namespace {

constexpr std::uint8_t kEsc = 0x1B;

constexpr std::string_view kHexDigits = "0123456789ABCDEF";
// The width append_time produces: eight places of milliseconds, a point with three decimals, and "
// ms". append_time_of_day gives the same 15 characters, which restamp relies on.
constexpr std::size_t kTimeWidth = 15;  // "    541.234 ms"

char direction_mark(emu::LineDirection direction) {
  return direction == emu::LineDirection::to_peer ? '>' : '<';
}

void append_hex(std::string& out, std::uint8_t byte) {
  out += ' ';
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 0x0F];
}

void append_number(std::string& out, std::int64_t value, std::size_t width, char fill) {
  std::array<char, 24> digits{};
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  const auto length = static_cast<std::size_t>(result.ptr - digits.data());
  if (length < width) out.append(width - length, fill);
  out.append(digits.data(), length);
}

// "    541.234 ms": milliseconds with three decimals, right-aligned.
void append_time(std::string& out, emu::Nanos at) {
  if (at < 0) at = 0;
  append_number(out, at / emu::kMillisecond, kTimeWidth - 7, ' ');
  out += '.';
  append_number(out, at % emu::kMillisecond / emu::kMicrosecond, 3, '0');
  out += " ms";
}

// Printable code page 852 bytes as their characters, the others as '.'.
void append_text(std::string& out, std::span<const std::uint8_t> bytes) {
  out += '|';
  for (const std::uint8_t byte : bytes) {
    // One character is written per byte, so the text column lines up with the hex column. 0x7F and
    // 0xFF are shown as dots.
    const bool printable = (byte >= 0x20 && byte < 0x7F) || (byte >= 0x80 && byte < 0xFF);
    if (printable) {
      codec::append_utf8(out, codec::cp852_to_code_point(byte));
    } else {
      out += '.';
    }
  }
  out += '|';
}

// "14:30:05.123456": a time of day, as wide as append_time's stamp.
void append_time_of_day(std::string& out, emu::Nanos since_midnight) {
  constexpr emu::Nanos kDay = 24LL * 3600 * emu::kSecond;
  since_midnight %= kDay;
  // The remainder of a negative time is negative, so a day is added: one second before midnight
  // becomes 86399 seconds, or 23:59:59. A time past the day's end wraps to the next morning.
  if (since_midnight < 0) since_midnight += kDay;
  const std::int64_t seconds = since_midnight / emu::kSecond;
  append_number(out, seconds / 3600, 2, '0');
  out += ':';
  // For 52205 seconds the hours are 14, the minutes 870 % 60 = 30 and the seconds 5.
  append_number(out, seconds / 60 % 60, 2, '0');
  out += ':';
  append_number(out, seconds % 60, 2, '0');
  out += '.';
  append_number(out, since_midnight % emu::kSecond / emu::kMicrosecond, 6, '0');
}

void append_annotation(std::string& out, std::string_view annotation) {
  if (annotation.empty()) return;
  out += "  ; ";
  out += annotation;
}

// Seen from outside the driver (a tap), a command may follow the last argument of the one
// before within the same burst: each command in a computer's burst is named, in order.
std::string burst_annotations(emu::LineDirection direction, std::span<const std::uint8_t> bytes) {
  if (direction == emu::LineDirection::from_peer) {
    return std::string(recording::burst_note(direction, bytes).value_or(""));
  }
  std::string names;
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (bytes[i] != kEsc) continue;
    // Only the ESC and the byte after it are passed, so that each name belongs to one command and
    // not to the rest of the burst.
    if (const auto name = recording::burst_note(direction, bytes.subspan(i, 2))) {
      if (!names.empty()) names += ", ";
      names += *name;
      // Skips the code byte of a named command, which may itself be 0x1B: in 1B 1B 05 the second
      // byte must not be taken for another ESC.
      ++i;
    }
  }
  return names;
}

}  // namespace

// Uses the short command names as the annotation; the overload below takes one made by the caller.
void format_burst(TraceForm form, emu::LineDirection direction, std::span<const std::uint8_t> bytes,
                  emu::Nanos at, std::string& out) {
  format_burst(form, direction, bytes, at, burst_annotations(direction, bytes), out);
}

// Appends to the given string and leaves what is already there. The plain form is one line without
// a time, while the timed form breaks a long burst into rows and puts the time and annotation on
// the first row only.
void format_burst(TraceForm form, emu::LineDirection direction, std::span<const std::uint8_t> bytes,
                  emu::Nanos at, std::string_view annotation, std::string& out) {
  if (bytes.empty()) return;
  if (form == TraceForm::plain) {
    out += direction_mark(direction);
    for (const std::uint8_t byte : bytes) append_hex(out, byte);
    append_annotation(out, annotation);
    out += '\n';
    return;
  }
  for (std::size_t row = 0; row < bytes.size(); row += kTraceRowBytes) {
    const auto part = bytes.subspan(row, std::min(kTraceRowBytes, bytes.size() - row));
    if (row == 0) {
      append_time(out, at);
    } else {
      out.append(kTimeWidth, ' ');
    }
    out += "  ";
    out += direction_mark(direction);
    for (const std::uint8_t byte : part) append_hex(out, byte);
    // Fills a short row with three spaces per absent byte, the width of a space and two hex
    // digits, so the text column starts at the same place in each row.
    out.append((kTraceRowBytes - part.size()) * 3, ' ');
    out += "  ";
    append_text(out, part);
    if (row == 0) append_annotation(out, annotation);
    out += '\n';
  }
}

void format_no_answer(emu::Nanos at, emu::Nanos waited, std::string& out) {
  append_time(out, at);
  out += "    no answer after ";
  append_number(out, waited / emu::kMillisecond, 0, ' ');
  out += " ms\n";
}

// Arguments are numbered from 1. The kind is a set of flags, so '@' for a reference can stand
// before a value of another kind, and the first matching test decides how the value is shown. For
// a logical only the kind is shown, not its value.
std::string format_call(std::string_view name, fpdrv::HostArgs& args) {
  std::string out(name);
  out += '(';
  const std::int16_t count = args.arg_count();
  for (std::int16_t n = 1; n <= count; ++n) {
    if (n > 1) out += ", ";
    const std::uint16_t kind = args.arg_kind(n);
    if ((kind & fpdrv::KIND_BY_REF) != 0) out += '@';
    if ((kind & fpdrv::KIND_NUMBER) != 0) {
      append_number(out, args.arg_int32(n), 0, ' ');
    } else if ((kind & fpdrv::KIND_TEXT) != 0) {
      out += '"';
      out += codec::cp852_to_utf8(args.arg_text(n));
      out += '"';
    } else if ((kind & fpdrv::KIND_LOGICAL) != 0) {
      out += "logical";
    } else {
      out += "NIL";
    }
  }
  out += ')';
  return out;
}

// An empty clock function is accepted: flush then skips its check for a missing answer.
LineTrace::LineTrace(std::ostream& out, emu::Nanos byte_time, BurstSlack slack,
                     std::function<emu::Nanos()> now)
    : out_(out), byte_time_(byte_time), slack_(slack), now_(std::move(now)) {
  burst_.reserve(64);
}

LineTrace::~LineTrace() = default;

// Flushes first, so a burst already begun is stamped by the clock in force when it came.
void LineTrace::set_wall_clock(std::function<emu::Nanos(emu::Nanos)> time_of_day) {
  flush();
  wall_clock_ = std::move(time_of_day);
}

// The text must not point into text_, which is cleared before the text is copied.
void LineTrace::write_marker(std::string_view text, emu::Nanos at) {
  text_.clear();
  if (form_ == TraceForm::timed) {
    if (wall_clock_) {
      append_time_of_day(text_, wall_clock_(at));
    } else {
      append_time(text_, at);
    }
    text_ += "  ";
  }
  text_ += "; ";
  text_ += text;
  text_ += '\n';
  sink() << text_;
}

void LineTrace::note_call_start(std::string_view name, fpdrv::HostArgs& args) {
  if (!marks_calls()) return;
  flush();
  // The pending burst is written first, so the mark stands after the bytes that preceded the call.
  write_marker("call " + format_call(name, args), marker_time());
}

// The arguments are read again after the call, so the line shows what they hold then, next to the
// result.
void LineTrace::note_call_end(std::string_view name, fpdrv::HostArgs& args, std::int16_t result,
                              std::int16_t last_error) {
  if (!marks_calls()) return;
  flush();
  write_marker(format_call(name, args) + " = " + std::to_string(result) + ", CFERROR " +
                   std::to_string(last_error),
               marker_time());
}

void LineTrace::set_enabled(bool enabled) {
  flush();
  enabled_ = enabled;
  // Bytes are not seen while the trace is off, so a wait carried over that time could be reported
  // as a silence that never was.
  if (!enabled) awaiting_answer_ = false;
}

void LineTrace::set_form(TraceForm form) {
  flush();
  form_ = form;
}

std::optional<std::string> LineTrace::write_to_file(const std::string& path) {
  // Checked before the file is opened, because opening truncates it at once.
  for (const std::string& recording : kept_clear_) {
    if (recording::same_file(path, recording))
      return path + " is this session's recording; a trace would write over it";
  }
  auto file =
      std::make_unique<std::ofstream>(codec::file_path(path), std::ios::binary | std::ios::trunc);
  if (!*file) return "cannot write " + path + ": " + std::strerror(errno);
  // The new file is already open here, so a failed open leaves the old target in use. What is
  // pending goes to the old target before the switch.
  flush();
  file_ = std::move(file);
  file_path_ = path;
  return std::nullopt;
}

void LineTrace::write_to_stream() {
  flush();
  if (file_) {
    // Closing can fail on its own when the last data is written out, so the state is checked again
    // before the stream is dropped.
    file_->close();
    note_file_state();
  }
  file_.reset();
}

void LineTrace::note_file_state() {
  // Only the first failure is kept, since later ones follow from a stream that is already broken.
  if (!file_ || *file_ || file_failure_) return;
  const int error = errno;
  file_failure_ = "the trace to " + file_path_ + " was not written in full" +
                  (error != 0 ? std::string(": ") + std::strerror(error) : std::string());
}

std::ostream& LineTrace::sink() {
  return file_ ? *file_ : out_;
}

void LineTrace::on_byte(emu::LineDirection direction, std::uint8_t byte, emu::Nanos at) {
  if (!enabled_) return;
  const emu::Nanos slack =
      direction == emu::LineDirection::to_peer ? slack_.to_peer : slack_.from_peer;
  // The times are those of successive bytes, so one byte time apart is a line without a pause.
  // Only a gap longer than that plus the slack for the direction starts a new burst.
  if (!burst_.empty() && (direction != direction_ || at - last_at_ > byte_time_ + slack)) {
    end_burst();
  }
  if (burst_.empty()) {
    // The first byte of a received burst ends the wait. For a sent burst the silence is measured
    // up to the start of this byte, one byte time before its stamp.
    if (direction == emu::LineDirection::from_peer) {
      awaiting_answer_ = false;
    } else if (awaiting_answer_ && at - byte_time_ - last_at_ >= kNoAnswerAfter) {
      report_no_answer(at - byte_time_);  // the computer moved on before this byte
    }
    direction_ = direction;
    first_at_ = at;
  }
  burst_.push_back(byte);
  last_at_ = at;
}

void LineTrace::on_event(std::string_view text, emu::Nanos at) {
  if (!enabled_) return;
  // Events are left out of the other forms on the stream, but a file gets them in whatever form is
  // set.
  if (form_ != TraceForm::timed && !file_) return;
  end_burst();
  write_marker(text, at);
}

void LineTrace::end_burst() {
  if (burst_.empty()) return;
  text_.clear();
  // Runs for each burst, even when the form does not show the result, because the decoder follows
  // receipts and unfinished commands and would lose them otherwise.
  const std::string_view decoded = decoder_.decode(direction_, burst_);
  if (richer()) {
    format_burst(form_, direction_, burst_, first_at_, decoded, text_);
  } else {
    format_burst(form_, direction_, burst_, first_at_, text_);
  }
  restamp(first_at_);
  sink() << text_;
  // Only a burst that starts with ESC is expected to be answered, so the silence after other bytes
  // is not reported.
  if (direction_ == emu::LineDirection::to_peer) awaiting_answer_ = burst_.front() == kEsc;
  burst_.clear();
}

// Overwrites the stamp at the start of text_ with the time of day. Both are the same width, so the
// columns after it do not move. Without a wall clock or in another form, text_ stays as it is.
void LineTrace::restamp(emu::Nanos at) {
  if (form_ != TraceForm::timed || !wall_clock_ || text_.size() < kTimeWidth) return;
  std::string stamp;
  append_time_of_day(stamp, wall_clock_(at));
  text_.replace(0, stamp.size(), stamp);
}

void LineTrace::report_no_answer(emu::Nanos wait_end) {
  // Cleared before the form is looked at, so one silence is reported once at most and is not
  // brought up later if the form changes.
  awaiting_answer_ = false;
  if (form_ != TraceForm::timed) return;
  text_.clear();
  format_no_answer(wait_end, wait_end - last_at_, text_);
  restamp(wait_end);
  sink() << text_;
}

// Ends the burst even if more of its bytes are still to come; they then start a new entry. A wait
// that is still too short stays pending for a later byte or flush to judge.
void LineTrace::flush() {
  end_burst();
  if (awaiting_answer_ && now_ && now_() - last_at_ >= kNoAnswerAfter) report_no_answer(now_());
  if (file_) {
    // Set to zero so that the reason read in note_file_state is not left over from some earlier
    // call.
    errno = 0;
    file_->flush();
    note_file_state();
  }
}

}  // namespace fpdrv::console
