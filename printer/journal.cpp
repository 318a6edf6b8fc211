#include "printer/journal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <type_traits>
#include <utility>

namespace fpdrv::printer {

namespace {

constexpr std::size_t kDroppedShown = 16;
// A reused slot gets room for the longest text and arguments seen, up to these.
constexpr std::size_t kTextReserveLimit = 256;
constexpr std::size_t kArgumentsReserveLimit = 128;

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool same_entry(const JournalEntry& a, const JournalEntry& b) {
  return a.kind == b.kind && a.command == b.command && a.arguments == b.arguments &&
         a.text == b.text;
}

template <std::size_t... Index>
void emplace_alternative(JournalDetails& details, std::size_t index,
                         std::index_sequence<Index...>) {
  ((index == Index ? static_cast<void>(details.emplace<Index>()) : static_cast<void>(0)), ...);
}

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

void Journal::add(JournalEntry entry) {
  slot_ = std::move(entry);
  slot_ready_ = true;
  commit();
}

JournalEntry& Journal::next_entry(std::size_t details_index) {
  if (details_index >= spare_.size()) details_index = 0;
  std::vector<JournalEntry>& pool = spare_[details_index];
  if (!slot_ready_) {
    // slot_ was moved into entries_: nothing of it is left to lose.
    if (!pool.empty()) {
      slot_ = std::move(pool.back());
      pool.pop_back();
    } else {
      slot_ = JournalEntry{};
    }
    slot_ready_ = true;
  } else if (slot_.details.index() != details_index && !pool.empty()) {
    std::swap(slot_, pool.back());
  }
  slot_.at = 0;
  slot_.kind = JournalKind::command;
  slot_.command.reset();
  slot_.arguments.clear();
  slot_.arguments.reserve(arguments_reserve_);
  slot_.text.clear();
  slot_.text.reserve(text_reserve_);
  slot_.repeats = 1;
  if (slot_.details.index() != details_index) {
    emplace_alternative(slot_.details, details_index,
                        std::make_index_sequence<std::variant_size_v<JournalDetails>>{});
  }
  return slot_;
}

void Journal::commit() {
  if (push_slot()) keep_newest();
}

bool Journal::push_slot() {
  text_reserve_ = std::max(text_reserve_, std::min(slot_.text.size(), kTextReserveLimit));
  arguments_reserve_ =
      std::max(arguments_reserve_, std::min(slot_.arguments.size(), kArgumentsReserveLimit));
  if (last_is_open() && slot_.kind != JournalKind::dropped && same_entry(entries_.back(), slot_)) {
    ++entries_.back().repeats;
    return false;  // slot_ stays ready for the next entry
  }
  entries_.push_back(std::move(slot_));
  slot_ready_ = false;
  return true;
}

void Journal::add_dropped(emu::Nanos at, std::optional<std::uint8_t> byte,
                          std::string_view reason) {
  DroppedBytes* run = nullptr;
  if (last_is_open() && entries_.back().kind == JournalKind::dropped) {
    auto* dropped = std::get_if<DroppedBytes>(&entries_.back().details);
    if (dropped != nullptr && dropped->reason == reason && !entries_.back().command) {
      run = dropped;
    }
  }
  if (run == nullptr) {
    constexpr std::size_t kDroppedIndex = 4;
    static_assert(
        std::is_same_v<std::variant_alternative_t<kDroppedIndex, JournalDetails>, DroppedBytes>);
    JournalEntry& entry = next_entry(kDroppedIndex);
    entry.at = at;
    entry.kind = JournalKind::dropped;
    auto& details = std::get<DroppedBytes>(entry.details);
    details.count = 0;
    details.reason.assign(reason);
    details.shown.clear();
    push_slot();  // a dropped entry is never a repeat
    run = &std::get<DroppedBytes>(entries_.back().details);
  }
  ++run->count;
  if (run->count <= kDroppedShown) {
    if (!run->shown.empty()) run->shown += ' ';
    if (byte) {
      append_hex_byte(run->shown, *byte);
    } else {
      run->shown += "??";
    }
  } else if (run->count == kDroppedShown + 1) {
    run->shown += " ...";
  }
  std::string& text = entries_.back().text;
  text.clear();
  text += "dropped ";
  append_number(text, static_cast<std::int64_t>(run->count));
  text += run->count == 1 ? " byte " : " bytes ";
  text += run->reason;
  text += ": ";
  text += run->shown;
  keep_newest();
}

void Journal::keep_newest() {
  if (entries_.size() < 2 * kept_) return;
  const std::size_t gone = entries_.size() - kept_;
  // The oldest go to the back (swaps keep every buffer), then into the spare pools.
  std::rotate(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(gone),
              entries_.end());
  while (entries_.size() > kept_) {
    JournalEntry& old = entries_.back();
    spare_[old.details.index()].push_back(std::move(old));
    entries_.pop_back();
  }
  forgotten_ += gone;
  if (taken_ >= gone) {
    taken_ -= gone;
  } else {
    forgotten_untaken_ += gone - taken_;
    taken_ = 0;
  }
}

std::string Journal::take_text() {
  std::string text;
  if (forgotten_untaken_ > 0) {
    text += '(';
    append_number(text, static_cast<std::int64_t>(forgotten_untaken_));
    text += " older entries forgotten)\n";
    forgotten_untaken_ = 0;
  }
  for (; taken_ < entries_.size(); ++taken_) {
    entries_[taken_].render_to(text);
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
  if (bytes.size() > limit) out += " ...";
}

void append_hex_byte(std::string& out, std::uint8_t byte) {
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 0x0F];
}

void append_number(std::string& out, std::int64_t value) {
  std::array<char, 24> digits{};
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  out.append(digits.data(), result.ptr);
}

}  // namespace fpdrv::printer
