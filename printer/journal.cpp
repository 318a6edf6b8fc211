#include "printer/journal.h"

#include <array>
#include <cstdio>

namespace fpdrv::printer {

namespace {

constexpr std::size_t kDroppedShown = 16;

std::string hex_byte(std::uint8_t byte) {
  std::array<char, 4> buffer{};
  std::snprintf(buffer.data(), buffer.size(), "%02X", byte);
  return buffer.data();
}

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

bool same_entry(const JournalEntry& a, const JournalEntry& b) {
  return a.kind == b.kind && a.command == b.command && a.arguments == b.arguments &&
         a.text == b.text;
}

}  // namespace

std::int64_t ReceiptLine::quantity_thousandths() const {
  std::int64_t quantity = quantity_digits;
  for (int places = quantity_decimals; places < 3; ++places) quantity *= 10;
  return quantity;
}

std::string JournalEntry::render() const {
  if (repeats <= 1) return text;
  return text + " (x" + std::to_string(repeats) + ")";
}

void Journal::add(JournalEntry entry) {
  if (last_is_open() && entry.kind != JournalKind::dropped && same_entry(entries_.back(), entry)) {
    ++entries_.back().repeats;
    return;
  }
  entries_.push_back(std::move(entry));
  keep_newest();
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
    JournalEntry entry;
    entry.at = at;
    entry.kind = JournalKind::dropped;
    entry.details = DroppedBytes{0, std::string(reason), {}};
    entries_.push_back(std::move(entry));
    run = &std::get<DroppedBytes>(entries_.back().details);
  }
  ++run->count;
  if (run->count <= kDroppedShown) {
    if (!run->shown.empty()) run->shown += ' ';
    run->shown += byte ? hex_byte(*byte) : std::string("??");
  } else if (run->count == kDroppedShown + 1) {
    run->shown += " ...";
  }
  entries_.back().text = "dropped " + std::to_string(run->count) +
                         (run->count == 1 ? " byte " : " bytes ") + run->reason + ": " + run->shown;
  keep_newest();
}

void Journal::keep_newest() {
  if (entries_.size() < 2 * kept_) return;
  const std::size_t gone = entries_.size() - kept_;
  entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(gone));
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
    text += "(" + std::to_string(forgotten_untaken_) + " older entries forgotten)\n";
    forgotten_untaken_ = 0;
  }
  for (; taken_ < entries_.size(); ++taken_) {
    text += entries_[taken_].render();
    text += '\n';
  }
  return text;
}

std::string command_label(std::uint8_t command) {
  if (command == 0x1B) return "ESC ESC";
  if (command > 0x20 && command < 0x7F && command != '"') {
    return std::string("ESC \"") + static_cast<char>(command) + '"';
  }
  return "ESC 0x" + hex_byte(command);
}

std::string quoted(std::span<const std::uint8_t> bytes) {
  std::string text = "\"";
  for (std::uint8_t byte : bytes) {
    if (byte >= 0x20 && byte != 0x7F) {
      text += static_cast<char>(byte);
      continue;
    }
    std::string_view name = control_name(byte);
    text += '<';
    text += name.empty() ? hex_byte(byte) : std::string(name);
    text += '>';
  }
  text += '"';
  return text;
}

std::string quoted(std::string_view text) {
  return quoted(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                              text.size()));
}

std::string hex_bytes(std::span<const std::uint8_t> bytes, std::size_t limit) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
    if (i > 0) text += ' ';
    text += hex_byte(bytes[i]);
  }
  if (bytes.size() > limit) text += " ...";
  return text;
}

}  // namespace fpdrv::printer
