/*
 * Stores journal entries as fixed-size records whose bytes lie end to end in one string, and turns
 * them into text on demand. add() appends an entry's bytes first, then keeps the record or folds
 * it into the previous one; add_dropped() lengthens a run in place, which works because the newest
 * record's bytes end the buffer. entries() fills a cache with texts and details, while take_text()
 * moves the taken_ mark, which also decides whether the last record may still grow. When old
 * records go, keep_newest() has to shift offsets, cache and mark together.
 */
#include "printer/journal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <type_traits>
#include <utility>

namespace fpdrv::printer {

namespace {

// Bytes of a run shown in hex; the next one adds " ..." and later ones only raise the count, so a
// long run takes bounded space.
constexpr std::size_t kDroppedShown = 16;

constexpr char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

std::string_view control_name(std::uint8_t byte) {
  switch (byte) {
    case 0x0A:
      return "LF";
    case 0x0B:
      return "VT";
    case 0x0C:
      return "FF";
    case 0x0D:
      return "CR";
    case 0x0E:
      return "SO";
    case 0x12:
      return "DC2";
    case 0x1B:
      return "ESC";
    default:
      return {};
  }
}

namespace {

// The text of a run of dropped bytes: its reason is the stored text, the bytes shown the
// extra one, the count the first value.
void render_dropped_run(const JournalNote& note, std::string& text, JournalDetails* details) {
  const auto count = static_cast<std::size_t>(note.values[0]);
  text += "dropped ";
  append_number(text, note.values[0]);
  text += count == 1 ? " byte " : " bytes ";
  text += note.text;
  text += ": ";
  text += note.extra;
  if (details != nullptr) {
    // std::get throws if details holds another alternative; render_entry puts the right one in
    // place before it calls a renderer.
    auto& dropped = std::get<DroppedBytes>(*details);
    dropped.count = count;
    dropped.reason.assign(note.text);
    dropped.shown.assign(note.extra);
  }
}

// Must follow the order of the alternatives in JournalDetails; the assertion stops the build if
// that order changes.
constexpr std::uint8_t kDroppedIndex = 4;
static_assert(
    std::is_same_v<std::variant_alternative_t<kDroppedIndex, JournalDetails>, DroppedBytes>);

// Turns a run-time index into the compile-time one emplace needs: the fold tests every alternative
// and builds, default-initialised, the one whose number matches.
template <std::size_t... Index>
void emplace_alternative(JournalDetails& details, std::size_t index,
                         std::index_sequence<Index...>) {
  ((index == Index ? static_cast<void>(details.emplace<Index>()) : static_cast<void>(0)), ...);
}

}  // namespace

// Scales the digits up to three decimal places: 15 with 1 decimal is 1.5, multiplied by 10 twice
// to give 1500. The 64-bit copy keeps the product from overflowing.
std::int64_t ReceiptLine::quantity_thousandths() const {
  std::int64_t quantity = quantity_digits;
  for (int places = quantity_decimals; places < 3; ++places) quantity *= 10;
  return quantity;
}

std::string JournalEntry::render() const {
  std::string line;
  render_to(line);
  return line;
}

void JournalEntry::render_to(std::string& out) const {
  out += text;
  if (repeats <= 1) return;
  out += " (x";
  append_number(out, static_cast<std::int64_t>(repeats));
  out += ')';
}

// Records reach twice kept_ before the trim, so that many are reserved and the vector never
// reallocates. At least one is kept, which add_dropped needs to find the run it has just added.
Journal::Journal(std::size_t kept) : kept_(kept < 1 ? 1 : kept) {
  records_.reserve(2 * kept_);
  bytes_.reserve(kBytesReserved);
}

void Journal::add(const JournalWrite& entry) {
  Record record;
  record.at = entry.at;
  record.render = entry.render;
  record.values = entry.values;
  // Taken before anything is appended: it is where this entry's bytes begin, and the length to
  // return to if the entry proves a repeat.
  record.offset = static_cast<std::uint32_t>(bytes_.size());
  record.arguments_size = static_cast<std::uint32_t>(entry.arguments.size());
  record.text_size = static_cast<std::uint32_t>(entry.text.size());
  record.extra_size = static_cast<std::uint32_t>(entry.extra.size());
  record.kind = entry.kind;
  // An index past the last alternative falls back to 0, the empty one.
  record.details_index = entry.details_index < std::variant_size_v<JournalDetails>
                             ? entry.details_index
                             : std::uint8_t{0};
  record.has_command = entry.command.has_value();
  record.command = entry.command.value_or(0);
  record.labelled = entry.labelled && record.has_command;
  bytes_.append(reinterpret_cast<const char*>(entry.arguments.data()), entry.arguments.size());
  bytes_ += entry.text;
  bytes_ += entry.extra;
  // The new bytes are already in the buffer, so both records can be compared there. Dropped
  // entries are kept out because add_dropped expects a record of its own at the back.
  if (last_is_open() && record.kind != JournalKind::dropped &&
      same_facts(records_.back(), record)) {
    ++records_.back().repeats;
    // The repeat's bytes go again; the earlier record keeps its own bytes and its time.
    bytes_.resize(record.offset);
    return;
  }
  records_.push_back(record);
  if (records_.size() >= 2 * kept_) keep_newest();
}

void Journal::add(const JournalEntry& entry) {
  JournalWrite write;
  write.at = entry.at;
  write.kind = entry.kind;
  write.command = entry.command;
  write.arguments = entry.arguments;
  write.text = entry.text;
  add(write);
}

// Time and repeat count are left out, as they differ between repeats. The sizes must match one by
// one before the joined bytes are compared, or text "ab" with extra "c" would equal text "a" with
// extra "bc".
bool Journal::same_facts(const Record& a, const Record& b) const {
  if (a.kind != b.kind || a.has_command != b.has_command || a.command != b.command ||
      a.labelled != b.labelled || a.render != b.render || a.values != b.values ||
      a.details_index != b.details_index || a.arguments_size != b.arguments_size ||
      a.text_size != b.text_size || a.extra_size != b.extra_size) {
    return false;
  }
  const std::size_t size = std::size_t{a.arguments_size} + a.text_size + a.extra_size;
  return bytes_.compare(a.offset, size, bytes_, b.offset, size) == 0;
}

void Journal::add_dropped(emu::Nanos at, std::optional<std::uint8_t> byte,
                          std::string_view reason) {
  Record* run = nullptr;
  // The renderer's address marks a record as a run of drops. A run already taken is closed, so the
  // next drop starts a new entry.
  if (last_is_open() && records_.back().render == &render_dropped_run) {
    Record& last = records_.back();
    if (std::string_view(bytes_).substr(last.offset + last.arguments_size, last.text_size) ==
        reason) {
      run = &last;
    }
  }
  if (run == nullptr) {
    JournalWrite write;
    write.at = at;
    write.kind = JournalKind::dropped;
    write.text = reason;
    write.render = &render_dropped_run;
    write.details_index = kDroppedIndex;
    add(write);  // a dropped entry is never a repeat
    // Fetched only after add(), which may trim the records and move them.
    run = &records_.back();
  }
  // The run is the newest record: its shown bytes end the buffer and grow in place.
  const std::size_t count = static_cast<std::size_t>(run->values[0]) + 1;
  run->values[0] = static_cast<std::int64_t>(count);
  const std::size_t shown_before = bytes_.size();
  // Bytes 1B and 41 give "1B 41"; the 17th byte adds " ..." and from the 18th on the shown text
  // stays as it is.
  if (count <= kDroppedShown) {
    if (count > 1) bytes_ += ' ';
    if (byte) {
      append_hex_byte(bytes_, *byte);
    } else {
      bytes_ += "??";
    }
  } else if (count == kDroppedShown + 1) {
    bytes_ += " ...";
  }
  run->extra_size += static_cast<std::uint32_t>(bytes_.size() - shown_before);
}

// Runs only at twice kept_: with 500 kept, reaching 1000 records removes the oldest 500. Trimming
// in such blocks spreads the cost of moving the rest over many additions.
void Journal::keep_newest() {
  if (records_.size() < 2 * kept_) return;
  const std::size_t gone = records_.size() - kept_;
  const auto gone_end = records_.begin() + static_cast<std::ptrdiff_t>(gone);
  const std::uint32_t first_kept_offset = gone_end->offset;
  records_.erase(records_.begin(), gone_end);
  // Offsets count from the start of the buffer, so they drop by the length about to be erased from
  // its front.
  for (Record& record : records_) record.offset -= first_kept_offset;
  bytes_.erase(0, first_kept_offset);
  // The cache may be shorter than the records, hence the minimum; erasing the same front entries
  // keeps cached entry i matched to record i.
  const std::size_t shown_gone = std::min(gone, shown_.size());
  shown_.erase(shown_.begin(), shown_.begin() + static_cast<std::ptrdiff_t>(shown_gone));
  forgotten_ += gone;
  if (taken_ >= gone) {
    taken_ -= gone;
  } else {
    // With 500 records gone and 200 of them taken, 300 were never shown and are added to the count
    // take_text() reports.
    forgotten_untaken_ += gone - taken_;
    taken_ = 0;
  }
}

// The note's views point into bytes_ and hold only until the buffer next changes, so renderers
// must copy what they keep.
JournalNote Journal::note_of(const Record& record) const {
  JournalNote note;
  if (record.has_command) note.command = record.command;
  const char* data = bytes_.data() + record.offset;
  note.arguments = {reinterpret_cast<const std::uint8_t*>(data), record.arguments_size};
  note.text = {data + record.arguments_size, record.text_size};
  note.extra = {data + record.arguments_size + record.text_size, record.extra_size};
  note.values = record.values;
  return note;
}

void Journal::render_text(const Record& record, std::string& out) const {
  const JournalNote note = note_of(record);
  if (record.labelled) {
    append_command_label(out, record.command);
    out += ' ';
  }
  if (record.render != nullptr) {
    record.render(note, out, nullptr);
  } else {
    out += note.text;
  }
}

void Journal::render_entry(const Record& record, JournalEntry& entry) const {
  const JournalNote note = note_of(record);
  entry.at = record.at;
  entry.kind = record.kind;
  entry.command = note.command;
  entry.arguments.assign(note.arguments.begin(), note.arguments.end());
  entry.repeats = record.repeats;
  // Rebuilt only when the alternative differs; otherwise the renderer overwrites the details
  // already there, as when a cached run of drops has grown.
  if (entry.details.index() != record.details_index) {
    emplace_alternative(entry.details, record.details_index,
                        std::make_index_sequence<std::variant_size_v<JournalDetails>>{});
  }
  entry.text.clear();
  if (record.labelled) {
    append_command_label(entry.text, record.command);
    entry.text += ' ';
  }
  if (record.render != nullptr) {
    record.render(note, entry.text, &entry.details);
  } else {
    entry.text += note.text;
  }
}

const std::vector<JournalEntry>& Journal::entries() const {
  // The newest entry shown may have grown since (repeats, a run of drops).
  std::size_t from = shown_.empty() ? 0 : shown_.size() - 1;
  // Only the last record is ever altered after it is added, so cached entries before it stay
  // valid. A later call may change the returned vector.
  shown_.resize(records_.size());
  for (; from < records_.size(); ++from) render_entry(records_[from], shown_[from]);
  return shown_;
}

// Leaves every record taken, so an entry identical to the last one printed starts afresh instead
// of raising a count already shown.
std::string Journal::take_text() {
  std::string text;
  if (forgotten_untaken_ > 0) {
    text += '(';
    append_number(text, static_cast<std::int64_t>(forgotten_untaken_));
    text += " older entries forgotten)\n";
    forgotten_untaken_ = 0;
  }
  for (; taken_ < records_.size(); ++taken_) {
    const Record& record = records_[taken_];
    render_text(record, text);
    if (record.repeats > 1) {
      text += " (x";
      append_number(text, static_cast<std::int64_t>(record.repeats));
      text += ')';
    }
    text += '\n';
  }
  return text;
}

std::string command_label(std::uint8_t command) {
  std::string text;
  append_command_label(text, command);
  return text;
}

void append_command_label(std::string& out, std::uint8_t command) {
  if (command == 0x1B) {
    out += "ESC ESC";
  } else if (command > 0x20 && command < 0x7F && command != '"') {
    out += "ESC \"";
    out += static_cast<char>(command);
    out += '"';
  } else {
    out += "ESC 0x";
    append_hex_byte(out, command);
  }
}

std::string quoted(std::span<const std::uint8_t> bytes) {
  std::string text;
  append_quoted(text, bytes);
  return text;
}

std::string quoted(std::string_view text) {
  std::string out;
  append_quoted(out, text);
  return out;
}

void append_quoted(std::string& out, std::span<const std::uint8_t> bytes) {
  out += '"';
  for (std::uint8_t byte : bytes) {
    // Bytes from 0x80 up pass through unchanged, whatever their character set. Of the others, 0x0D
    // becomes <CR> and 0x01, which has no name here, <01>.
    if (byte >= 0x20 && byte != 0x7F) {
      out += static_cast<char>(byte);
      continue;
    }
    std::string_view name = control_name(byte);
    out += '<';
    if (name.empty()) {
      append_hex_byte(out, byte);
    } else {
      out += name;
    }
    out += '>';
  }
  out += '"';
}

void append_quoted(std::string& out, std::string_view text) {
  append_quoted(out, std::span<const std::uint8_t>(
                         reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string hex_bytes(std::span<const std::uint8_t> bytes, std::size_t limit) {
  std::string text;
  append_hex_bytes(text, bytes, limit);
  return text;
}

void append_hex_bytes(std::string& out, std::span<const std::uint8_t> bytes, std::size_t limit) {
  for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
    if (i > 0) out += ' ';
    append_hex_byte(out, bytes[i]);
  }
  // With a limit of 2, the bytes 0A 0B 0C give "0A 0B ...".
  if (bytes.size() > limit) out += " ...";
}

void append_hex_byte(std::string& out, std::uint8_t byte) {
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 0x0F];
}

void append_number(std::string& out, std::int64_t value) {
  // The longest 64-bit value has 20 characters with its sign, so the conversion cannot run out of
  // room and its error code needs no check.
  std::array<char, 24> digits{};
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  out.append(digits.data(), result.ptr);
}

}  // namespace fpdrv::printer
