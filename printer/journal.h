// The printer's journal: every command it decoded, with its fields, and every byte it
// dropped, with the reason. Each entry has a one-line text. It keeps the newest entries
// only, so a printer that serves for days holds a bounded history.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "emu/virtual_clock.h"

namespace fpdrv::printer {

// A receipt line record as decoded (amounts in hundredths).
struct ReceiptLine {
  bool storno = false;                 // kind byte "-" (a sale is a space)
  std::string name;                    // 28 bytes as received
  std::int32_t quantity_digits = 0;    // the quantity without its trailing zeros
  std::uint8_t quantity_decimals = 0;  // decimal places of those digits, 0 to 3
  std::string unit;                    // 4 bytes as received
  std::int32_t unit_price = 0;
  std::uint8_t rate_index = 0;  // 1 to 5 for rates A to E
  std::int32_t value = 0;

  // The quantity in thousandths.
  std::int64_t quantity_thousandths() const;
  friend bool operator==(const ReceiptLine&, const ReceiptLine&) = default;
};

struct DocumentField {
  std::string code;  // two characters
  std::string text;
  friend bool operator==(const DocumentField&, const DocumentField&) = default;
};

struct TemplateDocument {
  std::string code;  // the form: "20" pay-in, "30" pay-out, "40" order, "50" return
  std::vector<DocumentField> fields;
  friend bool operator==(const TemplateDocument&, const TemplateDocument&) = default;
};

struct GoodsName {
  std::uint8_t rate_index = 0;  // 1 to 5
  std::string name;             // 28 bytes as received
  friend bool operator==(const GoodsName&, const GoodsName&) = default;
};

struct DroppedBytes {
  std::size_t count = 0;  // bytes dropped (unreadable ones included)
  std::string reason;
  std::string shown;  // the first bytes in hex, "??" for an unreadable one
};

enum class JournalKind : std::uint8_t {
  command,     // a command taken and carried out (its own text says if it did nothing)
  refused,     // a command answered with NAK
  goods_name,  // a goods record of an open goods batch
  dropped,     // bytes the printer could not use
};

using JournalDetails =
    std::variant<std::monostate, ReceiptLine, TemplateDocument, GoodsName, DroppedBytes>;

struct JournalEntry {
  emu::Nanos at = 0;  // when the entry was made (the first one, for repeats)
  JournalKind kind = JournalKind::command;
  std::optional<std::uint8_t> command;  // the byte after ESC
  std::vector<std::uint8_t> arguments;
  JournalDetails details;
  std::string text;         // one line, without a line feed
  std::size_t repeats = 1;  // identical entries in a row are counted, not repeated

  std::string render() const;
};

class Journal {
 public:
  // Entries kept: at least this many of the newest, and fewer than twice as many (the
  // oldest half goes at once, so adding stays cheap).
  static constexpr std::size_t kDefaultKept = 1000;

  explicit Journal(std::size_t kept = kDefaultKept) : kept_(kept < 1 ? 1 : kept) {}

  // Adds an entry; one identical to the last entry not yet taken raises its count.
  void add(JournalEntry entry);
  // Adds dropped bytes; a run of drops for the same reason is one entry.
  // byte is nullopt for a byte that could not be read (framing error).
  void add_dropped(emu::Nanos at, std::optional<std::uint8_t> byte, std::string_view reason);

  // The entries kept, oldest first.
  const std::vector<JournalEntry>& entries() const { return entries_; }
  // Entries dropped from the front so far; entry i of entries() is the
  // (forgotten() + i)-th entry ever made.
  std::size_t forgotten() const { return forgotten_; }
  // The entries added since the last take, one line each; entries dropped before they
  // were taken are counted in a line of their own first.
  std::string take_text();

 private:
  bool last_is_open() const { return entries_.size() > taken_; }
  void keep_newest();

  std::size_t kept_;
  std::vector<JournalEntry> entries_;
  std::size_t taken_ = 0;
  std::size_t forgotten_ = 0;
  std::size_t forgotten_untaken_ = 0;  // dropped before any take showed them
};

// `ESC "T"` for a printable command byte, `ESC 0x06` for any other.
std::string command_label(std::uint8_t command);
// Bytes in double quotes; control bytes as <CR>, <LF>, ... or <1B>.
std::string quoted(std::span<const std::uint8_t> bytes);
std::string quoted(std::string_view text);
// Up to `limit` bytes as upper-case hex separated by spaces, then "..." if there are more.
std::string hex_bytes(std::span<const std::uint8_t> bytes, std::size_t limit = 16);

}  // namespace fpdrv::printer
