#include "recording/recording.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "codec/file_name.h"
#include "printer/virtual_printer.h"

namespace fpdrv::recording {

namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kNak = 0x15;
constexpr std::string_view kHexDigits = "0123456789ABCDEF";
constexpr std::string_view kMagic = "fpdrv-recording";
constexpr std::string_view kAtThePrinter = " at the printer";
constexpr std::string_view kDeviceGone = "device gone";
constexpr std::size_t kTimeWidth = 14;

struct EventWord {
  emu::LineEventKind kind;
  std::string_view text;
};
constexpr std::array<EventWord, 4> kModemWords{{{emu::LineEventKind::cts_low, "CTS low"},
                                                {emu::LineEventKind::cts_high, "CTS high"},
                                                {emu::LineEventKind::dsr_low, "DSR low"},
                                                {emu::LineEventKind::dsr_high, "DSR high"}}};
constexpr std::array<EventWord, 2> kErrorWords{
    {{emu::LineEventKind::parity_error, "parity error on "},
     {emu::LineEventKind::framing_error, "framing error on "}}};

struct ParityLetter {
  emu::Parity parity;
  char letter;
};
constexpr std::array<ParityLetter, 5> kParityLetters{{{emu::Parity::none, 'N'},
                                                      {emu::Parity::odd, 'O'},
                                                      {emu::Parity::even, 'E'},
                                                      {emu::Parity::mark, 'M'},
                                                      {emu::Parity::space, 'S'}}};

void append_hex(std::string& out, std::uint8_t byte) {
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 0x0F];
}

std::optional<int> hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return std::nullopt;
}

std::optional<std::uint8_t> parse_hex_byte(std::string_view text) {
  if (text.size() != 2) return std::nullopt;
  const auto high = hex_digit(text[0]);
  const auto low = hex_digit(text[1]);
  if (!high || !low) return std::nullopt;
  return static_cast<std::uint8_t>(*high * 16 + *low);
}

std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
    return std::nullopt;
  }
  return value;
}

// Microseconds with up to three decimals, as nanoseconds.
std::optional<emu::Nanos> parse_time(std::string_view text) {
  const auto point = text.find('.');
  const auto whole = parse_unsigned(text.substr(0, point));
  // Times stay far from the end of the range, so that sums of them cannot overflow.
  if (!whole || *whole > static_cast<std::uint64_t>(INT64_MAX / 4000)) return std::nullopt;
  std::uint64_t fraction = 0;
  if (point != std::string_view::npos) {
    std::string_view digits = text.substr(point + 1);
    if (digits.empty() || digits.size() > 3) return std::nullopt;
    const auto value = parse_unsigned(digits);
    if (!value) return std::nullopt;
    fraction = *value;
    for (std::size_t i = digits.size(); i < 3; ++i) fraction *= 10;
  }
  return static_cast<emu::Nanos>(*whole * 1000 + fraction);
}

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The first word of text, and text after it.
std::string_view take_word(std::string_view& text) {
  text = trimmed(text);
  const auto space = text.find_first_of(" \t");
  const std::string_view word = text.substr(0, space);
  text = space == std::string_view::npos ? std::string_view() : trimmed(text.substr(space));
  return word;
}

// A device's reason as a file line holds it: a line break in it is a space, so that a
// reason read back is the one written.
std::string one_line(std::string_view reason) {
  std::string text(reason);
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

struct ParsedEvent {
  emu::LineEventKind kind;
  emu::LineDirection direction = emu::LineDirection::from_peer;
  std::uint8_t byte = 0;
  std::string reason;
};

std::optional<ParsedEvent> parse_event(std::string_view text) {
  for (const EventWord& word : kModemWords) {
    if (text == word.text) return ParsedEvent{word.kind, emu::LineDirection::from_peer, 0, {}};
  }
  for (const EventWord& word : kErrorWords) {
    if (!text.starts_with(word.text)) continue;
    std::string_view rest = text.substr(word.text.size());
    ParsedEvent event{word.kind, emu::LineDirection::from_peer, 0, {}};
    if (rest.ends_with(kAtThePrinter)) {
      event.direction = emu::LineDirection::to_peer;
      rest.remove_suffix(kAtThePrinter.size());
    }
    const auto byte = parse_hex_byte(rest);
    if (!byte) return std::nullopt;
    event.byte = *byte;
    return event;
  }
  if (text.starts_with(kDeviceGone)) {
    std::string_view rest = text.substr(kDeviceGone.size());
    if (!rest.empty() && !rest.starts_with(": ")) return std::nullopt;
    ParsedEvent event{emu::LineEventKind::device_lost, emu::LineDirection::from_peer, 0, {}};
    if (!rest.empty()) event.reason = one_line(rest.substr(2));
    return event;
  }
  return std::nullopt;
}

}  // namespace

std::string event_text(emu::LineEventKind kind, emu::LineDirection direction, std::uint8_t byte,
                       std::string_view reason) {
  for (const EventWord& word : kModemWords) {
    if (word.kind == kind) return std::string(word.text);
  }
  for (const EventWord& word : kErrorWords) {
    if (word.kind != kind) continue;
    std::string text(word.text);
    append_hex(text, byte);
    if (direction == emu::LineDirection::to_peer) text += kAtThePrinter;
    return text;
  }
  std::string text(kDeviceGone);
  if (!reason.empty()) {
    text += ": ";
    text += one_line(reason);  // a reason never breaks the file's lines
  }
  return text;
}

std::string event_text(const emu::LineEvent& event) {
  return event_text(event.kind, event.direction, event.byte, event.reason);
}

std::string line_format_text(const emu::LineFormat& format) {
  std::string text = std::to_string(format.bits_per_second) + ' ';
  text += static_cast<char>('0' + format.data_bits);
  for (const ParityLetter& entry : kParityLetters) {
    if (entry.parity == format.parity) text += entry.letter;
  }
  text += static_cast<char>('0' + format.stop_bits);
  return text;
}

std::optional<emu::LineFormat> parse_line_format(std::string_view text) {
  std::string_view rest = text;
  const auto speed = parse_unsigned(take_word(rest));
  const std::string_view frame = take_word(rest);
  if (!speed || *speed < 50 || *speed > 1'000'000 || frame.size() != 3 || !rest.empty()) {
    return std::nullopt;
  }
  emu::LineFormat format;
  format.bits_per_second = static_cast<std::uint32_t>(*speed);
  if (frame[0] < '5' || frame[0] > '8' || (frame[2] != '1' && frame[2] != '2')) {
    return std::nullopt;
  }
  format.data_bits = static_cast<std::uint8_t>(frame[0] - '0');
  format.stop_bits = static_cast<std::uint8_t>(frame[2] - '0');
  for (const ParityLetter& entry : kParityLetters) {
    if (entry.letter == frame[1]) {
      format.parity = entry.parity;
      return format;
    }
  }
  return std::nullopt;
}

std::string time_text(emu::Nanos at) {
  if (at < 0) at = 0;
  std::string text = std::to_string(at / 1000) + '.';
  const std::string fraction = std::to_string(at % 1000);
  text.append(3 - fraction.size(), '0');
  text += fraction;
  return text;
}

std::string ms_text(emu::Nanos at) {
  const emu::Nanos micros = std::max<emu::Nanos>(at, 0) / emu::kMicrosecond;
  std::string fraction = std::to_string(micros % 1000);
  fraction.insert(0, 3 - fraction.size(), '0');
  return std::to_string(micros / 1000) + "." + fraction + " ms";
}

std::string byte_text(std::uint8_t byte) {
  std::string text;
  append_hex(text, byte);
  return text;
}

std::optional<std::string_view> burst_note(emu::LineDirection direction,
                                           std::span<const std::uint8_t> bytes) {
  if (direction == emu::LineDirection::to_peer && bytes.size() >= 2 && bytes[0] == kEsc) {
    return printer::VirtualPrinter::command_name(bytes[1]);
  }
  if (direction == emu::LineDirection::from_peer && !bytes.empty() && bytes[0] == kNak) {
    return "refused";
  }
  return std::nullopt;
}

// ---- Writing ----------------------------------------------------------------------------

Writer::Writer(std::ostream& out, const Header& header) : out_(out) {
  out_ << kMagic << ' ' << kFormatVersion << '\n';
  out_ << "fpdrv " << header.fpdrv_version << '\n';
  out_ << "line " << line_format_text(header.line) << '\n';
  if (!header.source.empty()) out_ << "source " << header.source << '\n';
  for (const std::string& setting : header.printer) out_ << "printer " << setting << '\n';
  if (!header.pc_time.empty()) out_ << "pc-time " << header.pc_time << '\n';
  if (!header.start.empty()) out_ << "start " << header.start << '\n';
}

void Writer::write_burst(const Burst& burst) {
  text_.clear();
  const std::string at = time_text(burst.at);
  if (at.size() < kTimeWidth) text_.append(kTimeWidth - at.size(), ' ');
  text_ += at;
  text_ += burst.direction == emu::LineDirection::to_peer ? " >" : " <";
  for (const std::uint8_t byte : burst.bytes) {
    text_ += ' ';
    append_hex(text_, byte);
  }
  if (const auto note = burst_note(burst.direction, burst.bytes)) {
    text_ += "  ; ";
    text_ += *note;
  }
  text_ += '\n';
  out_ << text_;
  last_.push_back(burst);
  if (last_.size() > 2) last_.erase(last_.begin());
}

void Writer::end_run() {
  if (repeats_ > 0) {
    out_ << "repeat " << repeats_ << " every " << time_text(period_) << '\n';
    const emu::Nanos shift = static_cast<emu::Nanos>(repeats_) * period_;
    for (Burst& burst : last_) burst.at += shift;
  }
  repeats_ = 0;
  period_ = 0;
}

// A pair of bursts that repeats the last two, with the same bytes, the same spacing inside
// the pair and the same period as the run so far, is counted rather than written.
void Writer::burst(emu::LineDirection direction, emu::Nanos at,
                   std::span<const std::uint8_t> bytes) {
  Burst burst{direction, at, std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
  if (last_.size() == 2) {
    const Burst& first = last_[0];
    const Burst& second = last_[1];
    if (held_.empty() && same_shape(burst, first)) {
      const emu::Nanos period = repeats_ > 0 ? period_ : burst.at - first.at;
      const emu::Nanos due = first.at + static_cast<emu::Nanos>(repeats_ + 1) * period;
      if (period > second.at - first.at && burst.at == due) {
        held_.push_back(std::move(burst));
        return;
      }
    } else if (held_.size() == 1 && same_shape(burst, second) &&
               burst.at - held_[0].at == second.at - first.at) {
      if (repeats_ == 0) period_ = held_[0].at - first.at;
      ++repeats_;
      held_.clear();
      return;
    }
  }
  flush();
  write_burst(burst);
}

void Writer::flush() {
  end_run();
  std::vector<Burst> held = std::move(held_);
  held_.clear();
  for (const Burst& burst : held) write_burst(burst);
}

void Writer::event(const emu::LineEvent& event) {
  flush();
  last_.clear();  // a run does not reach across an event
  text_.clear();
  const std::string at = time_text(event.at);
  if (at.size() < kTimeWidth) text_.append(kTimeWidth - at.size(), ' ');
  text_ += at;
  text_ += " ; ";
  text_ += event_text(event);
  text_ += '\n';
  out_ << text_;
}

void Writer::finish(emu::Nanos end) {
  flush();
  out_ << "end " << time_text(end) << '\n';
  out_.flush();
}

// ---- Reading ----------------------------------------------------------------------------

namespace {

class Reader {
  // What a replay holds in memory, repeats unfolded: a day of polls and more.
  static constexpr std::size_t kMostItems = 2'000'000;
  static constexpr emu::Nanos kLatest = INT64_MAX / 2;

 public:
  Reader(std::string_view name, std::string& error) : name_(name), error_(error) {}

  std::optional<Recording> read(std::istream& in) {
    std::string line;
    while (std::getline(in, line)) {
      ++line_number_;
      if (ended_) return fail("text after the end line");
      // A last line without its newline was being written when the file was cut.
      if (in.eof() && !trimmed(line).starts_with("end")) {
        return fail("the file ends inside this line: it was cut short");
      }
      if (!take(line)) return std::nullopt;
    }
    if (in.bad()) return fail_at(0, std::string("cannot read: ") + std::strerror(errno));
    if (line_number_ == 0) return fail_at(0, "empty: not a recording");
    if (!ended_) {
      return fail("the recording has no end line: it was cut short (the session did not end)");
    }
    return std::move(recording_);
  }

 private:
  bool take(std::string_view line) {
    const std::string_view text = trimmed(line);
    if (line_number_ == 1) return take_magic(text);
    if (text.empty() || text.starts_with('#')) return true;
    std::string_view probe = text;
    const std::string_view word = take_word(probe);
    // Header keys are words; a body line starts with its time (or repeat, or end).
    const bool body_line =
        word == "repeat" || word == "end" || (!word.empty() && word[0] >= '0' && word[0] <= '9');
    if (!body_line) {
      if (body_started_) return fail_bool("a header line among the bursts");
      return take_header(text);
    }
    if (!line_seen_) return fail_bool("the header has no line setting (line 9600 8E1)");
    body_started_ = true;
    std::string_view rest = text;
    const std::string_view first = take_word(rest);
    if (first == "repeat") return take_repeat(rest);
    if (first == "end") return take_end(rest);
    const auto at = parse_time(first);
    if (!at)
      return fail_bool("expected a time in microseconds, got \"" + std::string(first) + "\"");
    if (*at < last_at_) {
      return fail_bool("time " + std::string(first) + " is before the line above (" +
                       time_text(last_at_) + ")");
    }
    last_at_ = *at;
    const std::string_view mark = take_word(rest);
    if (mark == ">" || mark == "<") return take_burst(*at, mark == ">", rest);
    if (mark == ";") return take_event(*at, rest);
    return fail_bool("expected >, < or ; after the time, got \"" + std::string(mark) + "\"");
  }

  bool take_magic(std::string_view text) {
    std::string_view rest = text;
    if (take_word(rest) != kMagic) {
      return fail_bool("not an fpdrv recording (its first line is not \"fpdrv-recording 1\")");
    }
    const auto version = parse_unsigned(rest);
    if (!version || *version != kFormatVersion) {
      return fail_bool("recording format " + std::string(rest) +
                       " is not known (this fpdrv reads " + std::to_string(kFormatVersion) + ")");
    }
    return true;
  }

  bool take_header(std::string_view text) {
    std::string_view rest = text;
    const std::string_view key = take_word(rest);
    Header& header = recording_.header;
    if (key == "fpdrv") {
      header.fpdrv_version = std::string(rest);
    } else if (key == "line") {
      const auto format = parse_line_format(rest);
      if (!format) {
        return fail_bool("expected the line's settings as \"9600 8E1\", got \"" +
                         std::string(rest) + "\"");
      }
      header.line = *format;
      line_seen_ = true;
    } else if (key == "source") {
      header.source = std::string(rest);
    } else if (key == "printer") {
      header.printer.emplace_back(rest);
    } else if (key == "pc-time") {
      header.pc_time = std::string(rest);
    } else if (key == "start") {
      header.start = std::string(rest);
    } else {
      return fail_bool("unknown header line \"" + std::string(key) + "\"");
    }
    return true;
  }

  bool take_burst(emu::Nanos at, bool to_printer, std::string_view rest) {
    Item item;
    item.direction = to_printer ? emu::LineDirection::to_peer : emu::LineDirection::from_peer;
    item.at = at;
    item.line = line_number_;
    const auto note = rest.find(';');
    rest = trimmed(rest.substr(0, note));
    while (!rest.empty()) {
      const std::string_view word = take_word(rest);
      const auto byte = parse_hex_byte(word);
      if (!byte) return fail_bool("expected a byte in hex (1B), got \"" + std::string(word) + "\"");
      item.bytes.push_back(*byte);
    }
    if (item.bytes.empty()) return fail_bool("a burst without bytes");
    return add(std::move(item));
  }

  bool take_event(emu::Nanos at, std::string_view rest) {
    const auto event = parse_event(rest);
    if (!event) return fail_bool("unknown line event \"" + std::string(rest) + "\"");
    Item item;
    item.is_event = true;
    item.at = at;
    item.event = event->kind;
    item.direction = event->direction;
    item.byte = event->byte;
    item.reason = event->reason;
    item.line = line_number_;
    return add(std::move(item));
  }

  bool add(Item item) {
    if (recording_.items.size() >= kMostItems) {
      return fail_bool("more than " + std::to_string(kMostItems) + " bursts and events");
    }
    recording_.items.push_back(std::move(item));
    return true;
  }

  bool take_repeat(std::string_view rest) {
    const auto count = parse_unsigned(take_word(rest));
    const std::string_view every = take_word(rest);
    const auto period = parse_time(take_word(rest));
    if (!count || *count == 0 || every != "every" || !period || !rest.empty()) {
      return fail_bool("expected \"repeat N every MICROSECONDS\"");
    }
    auto& items = recording_.items;
    if (items.size() < 2 || items[items.size() - 1].is_event || items[items.size() - 2].is_event) {
      return fail_bool("a repeat needs two bursts above it");
    }
    const Item first = items[items.size() - 2];
    const Item second = items[items.size() - 1];
    if (*period <= second.at - first.at) {
      return fail_bool("a repeat's period must be longer than the pair it repeats");
    }
    if (*count > kMostItems || items.size() + 2 * *count > kMostItems) {
      return fail_bool("the recording unfolds to more than " + std::to_string(kMostItems) +
                       " bursts and events");
    }
    if (*period > (kLatest - second.at) / static_cast<emu::Nanos>(*count)) {
      return fail_bool("the repeats run past the latest time a recording can hold");
    }
    for (std::uint64_t i = 1; i <= *count; ++i) {
      for (const Item* source : {&first, &second}) {
        Item copy = *source;
        copy.at += static_cast<emu::Nanos>(i) * *period;
        copy.line = line_number_;
        items.push_back(std::move(copy));
      }
    }
    last_at_ = items.back().at;
    return true;
  }

  bool take_end(std::string_view rest) {
    const auto at = parse_time(rest);
    if (!at) return fail_bool("expected \"end MICROSECONDS\"");
    if (*at < last_at_) return fail_bool("the end is before the line above");
    recording_.end = *at;
    ended_ = true;
    return true;
  }

  bool fail_bool(const std::string& message) {
    fail(message);
    return false;
  }
  std::nullopt_t fail(const std::string& message) { return fail_at(line_number_, message); }
  std::nullopt_t fail_at(int line, const std::string& message) {
    error_ =
        std::string(name_) + ":" + (line > 0 ? std::to_string(line) + ":" : "") + " " + message;
    return std::nullopt;
  }

  std::string_view name_;
  std::string& error_;
  Recording recording_;
  int line_number_ = 0;
  bool line_seen_ = false;
  bool body_started_ = false;
  bool ended_ = false;
  emu::Nanos last_at_ = 0;
};

}  // namespace

std::optional<Recording> read_recording(std::istream& in, std::string_view name,
                                        std::string& error) {
  return Reader(name, error).read(in);
}

std::optional<Recording> read_recording_file(const std::string& path, std::string& error) {
  std::ifstream file(codec::file_path(path), std::ios::binary);
  if (!file) {
    error = path + ": cannot open: " + std::strerror(errno);
    return std::nullopt;
  }
  return read_recording(file, path, error);
}

bool same_file(const std::string& a, const std::string& b) {
  std::error_code error;
  return a == b || std::filesystem::equivalent(codec::file_path(a), codec::file_path(b), error);
}

}  // namespace fpdrv::recording
