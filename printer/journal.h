// The printer's journal: every command it decoded, with its fields, and every byte it
// dropped, with the reason. Each entry has a one-line text. It keeps the newest entries
// only, so a printer that serves for days holds a bounded history.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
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

// The index of a details type in JournalDetails.
template <class Details, class Variant = JournalDetails>
struct DetailsIndex;
template <class Details, class... Alternatives>
struct DetailsIndex<Details, std::variant<Alternatives...>> {
  static constexpr std::size_t value = [] {
    std::size_t index = 0;
    static_cast<void>(((std::is_same_v<Details, Alternatives> ? false : (++index, true)) && ...));
    return index;
  }();
};

struct JournalEntry {
  emu::Nanos at = 0;  // when the entry was made (the first one, for repeats)
  JournalKind kind = JournalKind::command;
  std::optional<std::uint8_t> command;  // the byte after ESC
  std::vector<std::uint8_t> arguments;
  JournalDetails details;
  std::string text;         // one line, without a line feed
  std::size_t repeats = 1;  // identical entries in a row are counted, not repeated

  std::string render() const;
  // Appends render() to out.
  void render_to(std::string& out) const;
};

// What a renderer makes an entry's text and details from: the facts kept when the entry
// was made.
struct JournalNote {
  std::optional<std::uint8_t> command;
  std::span<const std::uint8_t> arguments;
  std::string_view text;   // stored with the entry
  std::string_view extra;  // a second stored text
  std::array<std::int64_t, 2> values{};
};
// Appends the entry's text to text (after the command label, when the entry has one) and,
// when details is not null, fills details (already holding the entry's alternative).
using JournalRenderer = void (*)(const JournalNote& note, std::string& text,
                                 JournalDetails* details);

// A new entry as the printer makes it. Without a renderer, its text is text.
struct JournalWrite {
  emu::Nanos at = 0;
  JournalKind kind = JournalKind::command;
  std::optional<std::uint8_t> command;
  bool labelled = false;  // the text starts with the command's label
  std::span<const std::uint8_t> arguments;
  std::string_view text;
  std::string_view extra;
  JournalRenderer render = nullptr;
  std::array<std::int64_t, 2> values{};
  std::uint8_t details_index = 0;  // the alternative of JournalDetails the entry holds
};

// The entries are kept as compact records (the facts, their bytes in one shared buffer)
// and their texts made when they are read, so that journalling a command allocates
// nothing: the records and the buffer are sized up front. Two entries are identical when
// their facts are (each renderer shows all of the facts it is given).
class Journal {
 public:
  // Entries kept: at least this many of the newest, and fewer than twice as many (the
  // oldest half goes at once, so adding stays cheap).
  static constexpr std::size_t kDefaultKept = 500;
  // Bytes of arguments and stored texts held without growing the shared buffer.
  static constexpr std::size_t kBytesReserved = 32 * 1024;

  explicit Journal(std::size_t kept = kDefaultKept);

  // Adds an entry; one identical to the last entry not yet taken raises its count.
  void add(const JournalWrite& entry);
  // The same for a ready entry (its text, not its details, is kept).
  void add(const JournalEntry& entry);
  // Adds dropped bytes; a run of drops for the same reason is one entry.
  // byte is nullopt for a byte that could not be read (framing error).
  void add_dropped(emu::Nanos at, std::optional<std::uint8_t> byte, std::string_view reason);

  // The entries kept, oldest first (their texts made now, for the entries new since the
  // last call).
  const std::vector<JournalEntry>& entries() const;
  // The number of entries kept.
  std::size_t size() const { return records_.size(); }
  // Entries dropped from the front so far; entry i of entries() is the
  // (forgotten() + i)-th entry ever made.
  std::size_t forgotten() const { return forgotten_; }
  // The entries added since the last take, one line each; entries dropped before they
  // were taken are counted in a line of their own first.
  std::string take_text();

 private:
  struct Record {
    emu::Nanos at = 0;
    JournalRenderer render = nullptr;
    std::array<std::int64_t, 2> values{};
    std::size_t repeats = 1;
    // In bytes_: the arguments, then the text, then the extra text.
    std::uint32_t offset = 0;
    std::uint32_t arguments_size = 0;
    std::uint32_t text_size = 0;
    std::uint32_t extra_size = 0;
    JournalKind kind = JournalKind::command;
    std::uint8_t details_index = 0;
    std::uint8_t command = 0;
    bool has_command = false;
    bool labelled = false;
  };

  bool last_is_open() const { return records_.size() > taken_; }
  JournalNote note_of(const Record& record) const;
  void render_text(const Record& record, std::string& out) const;
  void render_entry(const Record& record, JournalEntry& entry) const;
  bool same_facts(const Record& a, const Record& b) const;
  void keep_newest();

  std::size_t kept_;
  std::vector<Record> records_;
  std::string bytes_;
  // entries() as last made: entry i is record i.
  mutable std::vector<JournalEntry> shown_;
  std::size_t taken_ = 0;
  std::size_t forgotten_ = 0;
  std::size_t forgotten_untaken_ = 0;  // dropped before any take showed them
};

// `ESC "T"` for a printable command byte, `ESC 0x06` for any other.
std::string command_label(std::uint8_t command);
// The short name of a control byte the printer's texts carry ("LF", "ESC"); empty for
// any other byte.
std::string_view control_name(std::uint8_t byte);
// Bytes in double quotes; control bytes as <CR>, <LF>, ... or <1B>.
std::string quoted(std::span<const std::uint8_t> bytes);
std::string quoted(std::string_view text);
// Up to `limit` bytes as upper-case hex separated by spaces, then "..." if there are more.
std::string hex_bytes(std::span<const std::uint8_t> bytes, std::size_t limit = 16);

// The same, appended to out (no temporary strings).
void append_command_label(std::string& out, std::uint8_t command);
void append_quoted(std::string& out, std::span<const std::uint8_t> bytes);
void append_quoted(std::string& out, std::string_view text);
void append_hex_bytes(std::string& out, std::span<const std::uint8_t> bytes,
                      std::size_t limit = 16);
void append_hex_byte(std::string& out, std::uint8_t byte);
// A number in decimal.
void append_number(std::string& out, std::int64_t value);

}  // namespace fpdrv::printer
