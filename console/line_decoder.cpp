/*
 * Turns the bursts on a printer line into short readable text, one call to decode per burst. Sent
 * bytes pass through decode_sent, which splits them into commands or goods records, gathers
 * arguments with take_arguments and words them with append_arguments. Received bytes pass through
 * decode_received, which reads the answer first and then gathers reply fields for append_reply.
 * Both directions share the command in progress, its framing and the receipt and batch context, so
 * bursts must arrive in line order. The context changes only in on_accepted and reset.
 */
#include "console/line_decoder.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "codec/cp852.h"
#include "driver/link/printer_status.h"
#include "printer/journal.h"
#include "printer/protocol.h"
#include "printer/virtual_printer.h"

namespace fpdrv::console {

namespace {

using printer::Framing;

// Chosen per command, this says how complete argument bytes are worded in append_arguments. It
// says nothing about where they end, which take_arguments settles from the framing.
enum class ArgumentLayout : std::uint8_t {
  none,
  text,          // printable bytes, quoted
  option_byte,   // one byte in hex
  number,        // a 32-bit number
  position,      // four digits: position and operator
  line_record,   // the receipt line record
  percent,       // one byte, a percentage
  total,         // the receipt total, when it carries one
  text_line,     // a receipt text line: its kind, then its text
  clock_change,  // direction (1 forward) and two digits of minutes
  period,        // two dates of six digits each
  display,       // display text up to ESC "S"
  document,      // form code and fields up to ESC "Q"
  goods_record,  // rate index and name
};

// The enumerators index the size table in reply_size, so their order is fixed by it.
enum class ReplyLayout : std::uint8_t { none, status, clock, tax_rates, last_transaction };

// Number of data bytes after the answer byte. The table follows the order of ReplyLayout: a clock
// reply is 10 bytes, six date digits and four time digits. A new enumerator needs its size at the
// same place here.
constexpr std::size_t reply_size(ReplyLayout layout) {
  constexpr std::array<std::size_t, 5> kSizes = {0, 1, 10, 4, 2};
  return kSizes[static_cast<std::size_t>(layout)];
}

}  // namespace

// How a command's arguments and reply read; a command missing here has neither.
struct LineDecoder::Layout {
  std::uint8_t code;
  ArgumentLayout arguments;
  ReplyLayout reply;
  std::uint8_t status_byte = 0;  // for a status query
};

namespace {

using Layout = LineDecoder::Layout;

// The readers in append_arguments index without checking length, so a command's framing must
// deliver at least what its layout reads: four bytes for number and total, three for clock_change,
// twelve for period. The four status queries share one reply layout and differ in the status byte
// that selects the bit names.
constexpr Layout kLayouts[] = {
    {'[', ArgumentLayout::none, ReplyLayout::status, 0},
    {'T', ArgumentLayout::none, ReplyLayout::status, 1},
    {'U', ArgumentLayout::none, ReplyLayout::status, 2},
    {'V', ArgumentLayout::none, ReplyLayout::status, 3},
    {'5', ArgumentLayout::none, ReplyLayout::clock},
    {'6', ArgumentLayout::clock_change, ReplyLayout::none},
    {'f', ArgumentLayout::none, ReplyLayout::last_transaction},
    {'p', ArgumentLayout::none, ReplyLayout::tax_rates},
    {'C', ArgumentLayout::position, ReplyLayout::none},
    {'t', ArgumentLayout::text, ReplyLayout::none},
    {'F', ArgumentLayout::option_byte, ReplyLayout::none},
    {0x20, ArgumentLayout::number, ReplyLayout::none},
    {0x06, ArgumentLayout::line_record, ReplyLayout::none},
    {0x1B, ArgumentLayout::percent, ReplyLayout::none},
    {0x07, ArgumentLayout::total, ReplyLayout::none},
    {0x09, ArgumentLayout::text_line, ReplyLayout::none},
    {'(', ArgumentLayout::period, ReplyLayout::none},
    {')', ArgumentLayout::period, ReplyLayout::none},
    {'s', ArgumentLayout::document, ReplyLayout::none},
    {'R', ArgumentLayout::display, ReplyLayout::none},
};
// Stands for a command that has a framing but no row in the table. Its zero code is not used for
// the label, which is made from code_.
constexpr Layout kPlainCommand{0, ArgumentLayout::none, ReplyLayout::none};
// Kept out of kLayouts because a goods record has no command byte to look up. append_label
// recognises it by its address, so it must stay a single object and not be copied.
constexpr Layout kGoodsRecord{0, ArgumentLayout::goods_record, ReplyLayout::none};

// Returns a reference to a static object, which lets layout_ keep a pointer to it between bursts.
// An unlisted code gives kPlainCommand, so the result is usable in every case.
const Layout& layout_of(std::uint8_t code) {
  for (const Layout& layout : kLayouts) {
    if (layout.code == code) return layout;
  }
  return kPlainCommand;
}

// The first line kinds of a receipt text line.
constexpr struct {
  std::uint8_t kind;
  std::string_view name;
} kTextLineKinds[] = {{'0', "paid"}, {'1', "change"}, {'<', "transaction"}, {'5', "operator"}};

// Needs at least four bytes and ignores those after them. The bytes are widened to unsigned before
// shifting so that a high last byte cannot overflow a signed type. The bytes 93 08 00 00 give
// 0x0893, which is 2195.
std::int32_t le32(std::span<const std::uint8_t> bytes) {
  const std::uint32_t value =
      static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
      static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
  return static_cast<std::int32_t>(value);  // two's complement, as sent
}

// Pads with zeros on the left up to the width, so 5 with width 2 gives "05". The padding goes
// before a minus sign as well, so callers that ask for a width pass values that are not negative.
// The buffer holds the longest 64-bit number, 20 characters with its sign.
void append_number(std::string& out, std::int64_t value, std::size_t width = 0) {
  std::array<char, 24> digits{};
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  const auto length = static_cast<std::size_t>(result.ptr - digits.data());
  if (length < width) out.append(width - length, '0');
  out.append(digits.data(), length);
}

// A fixed-point number: `value` with `decimals` places after a comma, as the roll prints.
void append_fixed(std::string& out, std::int64_t value, int decimals) {
  if (decimals <= 0) {
    append_number(out, value);
    return;
  }
  const bool negative = value < 0;
  // Magnitude in an unsigned type: the most negative 32-bit amount stays exact.
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  std::uint64_t scale = 1;
  for (int place = 0; place < decimals; ++place) scale *= 10;
  // The sign is written apart from the whole part, which may be zero and would lose it. For -5
  // with two decimals the magnitude is 5 and the scale 100, giving "-", "0", "," and "05", so
  // "-0,05".
  if (negative) out += '-';
  append_number(out, static_cast<std::int64_t>(magnitude / scale));
  out += ',';
  append_number(out, static_cast<std::int64_t>(magnitude % scale),
                static_cast<std::size_t>(decimals));
}

void append_amount(std::string& out, std::int32_t hundredths) {
  append_fixed(out, hundredths, 2);
}

// Bytes as a quoted code page 852 text, in UTF-8; control bytes as <LF>, <1B>, ...
void append_text(std::string& out, std::span<const std::uint8_t> bytes) {
  out += '"';
  for (const std::uint8_t byte : bytes) {
    // 0x7F and 0xFF lie outside the control range but are shown in angle brackets too, so they
    // stay visible in the text.
    if (byte >= 0x20 && byte != 0x7F && byte != 0xFF) {
      codec::append_utf8(out, codec::cp852_to_code_point(byte));
      continue;
    }
    out += '<';
    const std::string_view name = printer::control_name(byte);
    if (name.empty()) {
      printer::append_hex_byte(out, byte);
    } else {
      out += name;
    }
    out += '>';
  }
  out += '"';
}

// Returns a view into the same bytes, so the result lives no longer than its source. Spaces inside
// the text stay, and a field of nothing but spaces becomes empty.
std::span<const std::uint8_t> trim_spaces(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty() && bytes.front() == ' ') bytes = bytes.subspan(1);
  while (!bytes.empty() && bytes.back() == ' ') bytes = bytes.first(bytes.size() - 1);
  return bytes;
}

// Checks for raw values 0 to 9, not the characters '0' to '9'. Callers run it before
// append_digit_pairs, which adds '0' to each value and would print stray characters for larger
// ones.
bool all_digit_values(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t byte) { return byte <= 9; });
}

// Six digit values as "yy-mm-dd" (or "hh" "mm" with two pairs and another separator).
void append_digit_pairs(std::string& out, std::span<const std::uint8_t> digits,
                        std::string_view separator) {
  // Each round reads two digits, so the count must be even. The values 2 4 0 5 1 7 with "-" give
  // "24-05-17".
  for (std::size_t pair = 0; pair * 2 < digits.size(); ++pair) {
    if (pair > 0) out += separator;
    out += static_cast<char>('0' + digits[pair * 2]);
    out += static_cast<char>('0' + digits[pair * 2 + 1]);
  }
}

// Index 1 is shown as A and 5 as E, so 2 gives "B". Other values are kept visible as a number, for
// example "index 6".
void append_rate(std::string& out, std::uint8_t index) {
  if (index >= 1 && index <= 5) {
    out += static_cast<char>('A' + index - 1);
  } else {
    out += "index ";
    append_number(out, index);
  }
}

// The record must be complete, since its fields are read at fixed offsets. take_arguments ensures
// this by closing a counted argument only when all its bytes are in.
void append_line_record(std::string& out, std::span<const std::uint8_t> record) {
  namespace rec = printer::line_record;
  const std::uint8_t kind = record[rec::kKind];
  const std::uint8_t places = record[rec::kQuantityDecimals];
  // The fixed bytes are checked before a field is worded, so a shifted record is reported as such
  // and does not show believable but false amounts. The limit on places also bounds the scale in
  // append_fixed.
  if ((kind != rec::kSale && kind != rec::kStorno) ||
      record[rec::kQuantityMark] != rec::kQuantityMarkByte || places > 3 ||
      record[rec::kRateEscape] != printer::kEsc) {
    out += "not a line record: its fixed bytes are out of place";
    return;
  }
  out += kind == rec::kSale ? "sale " : "storno ";
  append_text(out, trim_spaces(record.subspan(rec::kName, rec::kNameSize)));
  out += ' ';
  // The quantity is an integer whose decimal places come from the record itself: 1500 with three
  // places reads "1,500", and 2 with none reads "2".
  append_fixed(out, le32(record.subspan(rec::kQuantityDigits)), places);
  out += ' ';
  append_text(out, trim_spaces(record.subspan(rec::kUnit, rec::kUnitSize)));
  out += " x ";
  append_amount(out, le32(record.subspan(rec::kUnitPrice)));
  out += " = ";
  append_amount(out, le32(record.subspan(rec::kValue)));
  out += " rate ";
  append_rate(out, record[rec::kRateIndex]);
}

void append_text_line(std::string& out, std::span<const std::uint8_t> line) {
  // take_arguments keeps the closing line feed among the arguments, so it is dropped here before
  // the text is quoted.
  if (!line.empty() && line.back() == printer::kLf) line = line.first(line.size() - 1);
  if (line.empty()) {
    out += "empty";
    return;
  }
  std::string_view kind = "text";
  for (const auto& known : kTextLineKinds) {
    if (known.kind == line.front()) kind = known.name;
  }
  out += kind;
  out += ' ';
  // A known kind byte is replaced by its name and the rest trimmed, so '0' followed by " 20,00"
  // reads: paid "20,00". With an unknown first byte the whole line is text, and that byte and the
  // spaces are kept.
  append_text(out, kind == "text" ? line : trim_spaces(line.subspan(1)));
}

// Lists the named bits that are set, then set bits without a name by number, so nothing in the
// byte goes unseen. The mask of named bits decides which are left for the second pass.
void append_status(std::string& out, std::uint8_t byte_number, std::uint8_t value) {
  out += ':';
  std::uint8_t named = 0;
  bool any = false;
  auto add = [&](std::string_view part) {
    out += any ? ", " : " ";
    out += part;
    any = true;
  };
  for (const StatusBitName& bit : kStatusBitNames) {
    if (bit.byte != byte_number) continue;
    // The bit counts as named even when it is clear, since the mask describes the table and not
    // the value.
    named = static_cast<std::uint8_t>(named | 1U << bit.bit);
    if ((value >> bit.bit & 1U) != 0) add(bit.name);
  }
  // In byte 0 the bits from kStatusVersionShift up form a number, so they are marked as named to
  // keep them from being listed one by one.
  if (byte_number == 0) named |= static_cast<std::uint8_t>(0xFFU << kStatusVersionShift);
  for (int bit = 0; bit < 8; ++bit) {
    if (((value & ~named) >> bit & 1U) == 0) continue;
    std::string unnamed = "bit ";
    append_number(unnamed, bit);
    add(unnamed);
  }
  if (byte_number == 0) {
    std::string version = "version ";
    append_number(version, value >> kStatusVersionShift);
    add(version);
  }
  // Not reached for byte 0, because its version has already been added as a part.
  if (!any) out += " no bit set";
}

}  // namespace

LineDecoder::LineDecoder() {
  arguments_.reserve(64);
  reply_.reserve(16);
  text_.reserve(128);
}

// The argument and reply buffers may keep old bytes, since start_command clears both before they
// are filled again.
void LineDecoder::reset() {
  layout_ = nullptr;
  awaiting_answer_ = arguments_open_ = escape_in_text_ = reply_open_ = false;
  receipt_ = Receipt::none;
  goods_batch_ = false;
}

// Each non-empty burst can change the state that later ones depend on, even when it yields no
// text, so leaving one out can make the following bursts read wrongly.
std::string_view LineDecoder::decode(emu::LineDirection direction,
                                     std::span<const std::uint8_t> bytes) {
  text_.clear();
  if (bytes.empty()) return text_;
  if (direction == emu::LineDirection::to_peer) {
    decode_sent(bytes);
  } else {
    decode_received(bytes);
  }
  return text_;
}

void LineDecoder::decode_sent(std::span<const std::uint8_t> bytes) {
  std::size_t at = 0;
  if (arguments_open_) {
    at = take_arguments(bytes);
    // The burst that completes the arguments has no command byte of its own, so the label is
    // written again in front of them. Arguments broken off by an ESC leave layout_ null and
    // produce no text.
    if (!arguments_open_ && layout_ != nullptr && at > 0) {
      append_label();
      append_arguments();
    }
  }
  // Seen from outside the driver (a tap), one burst may hold several commands, the next
  // following the last argument of the one before: each is decoded, in order.
  while (at < bytes.size()) {
    const auto rest = bytes.subspan(at);
    if (!text_.empty()) text_ += "; ";
    if (rest.size() >= 2 && rest[0] == printer::kEsc) {
      start_command(rest[1]);
      // Without a known framing there is no telling where this command ends, so the rest of the
      // burst is not split.
      if (layout_ == nullptr) return;
      at += 2 + take_arguments(rest.subspan(2));
      // start_command has already written the label. While arguments are still missing, this burst
      // shows the label alone and a later one shows the fields.
      if (!arguments_open_) append_arguments();
    } else if (goods_batch_ && rest[0] >= 1 && rest[0] <= 5) {
      start_goods_record();
      // The whole rest is passed, first byte included, because the rate index belongs to the
      // record. A command passes its bytes from after the ESC and the code.
      at += take_arguments(rest);
      if (!arguments_open_) {
        append_label();
        append_arguments();
      }
    } else {
      // These bytes start no command, so the pending one is dropped; otherwise a later answer
      // would be credited to it. The separator added above is removed as nothing follows it.
      layout_ = nullptr;
      awaiting_answer_ = reply_open_ = false;
      if (text_.ends_with("; ")) text_.resize(text_.size() - 2);
      return;
    }
  }
}

void LineDecoder::decode_received(std::span<const std::uint8_t> bytes) {
  std::size_t at = 0;
  // The first byte after a command is its answer, and data may follow in the same burst, hence the
  // start at 1. NAK ends the command with its arguments and reply; another value counts as
  // acceptance.
  if (awaiting_answer_) {
    awaiting_answer_ = false;
    at = 1;
    if (bytes[0] == printer::kNak) {
      text_ = "refused";
      arguments_open_ = reply_open_ = false;
      return;
    }
    on_accepted();
  } else if (!reply_open_) {
    // With no command waiting, a NAK is still reported, while other bytes have no known meaning
    // and give no text.
    if (bytes[0] == printer::kNak) text_ = "refused";
    return;
  }
  if (!reply_open_ || at >= bytes.size()) return;
  // The subtraction cannot wrap, because reply_open_ is cleared as soon as the reply is full. For
  // a clock reply that arrives as 4 and then 6 bytes, 10 are wanted first and 6 the second time;
  // surplus bytes are ignored.
  const std::size_t wanted = reply_size(layout_->reply) - reply_.size();
  const auto part = bytes.subspan(at, std::min(wanted, bytes.size() - at));
  reply_.insert(reply_.end(), part.begin(), part.end());
  if (reply_.size() < reply_size(layout_->reply)) return;
  reply_open_ = false;
  append_label();
  append_reply();
}

// Clears all that belongs to the previous command before looking at the new one, so an unfinished
// command leaves no bytes behind. The receipt and batch context stays, as it outlives single
// commands.
void LineDecoder::start_command(std::uint8_t code) {
  const auto framing = printer::VirtualPrinter::command_framing(code);
  awaiting_answer_ = arguments_open_ = escape_in_text_ = reply_open_ = false;
  arguments_.clear();
  reply_.clear();
  if (!framing) {
    layout_ = nullptr;
    return;
  }
  layout_ = &layout_of(code);
  code_ = code;
  label_receipt_ = receipt_;
  framing_ = framing->framing;
  expected_ = framing->count;
  // Framing::total is turned into a plain count here. Where no total follows, the count is zero,
  // so the bytes after the command are not swallowed as arguments.
  if (framing_ == Framing::total) {
    // The total comes only inside a receipt opened without a number.
    framing_ = Framing::count;
    if (receipt_ != Receipt::unnumbered) expected_ = 0;
  }
  if (framing_ == Framing::none) expected_ = 0;
  // A zero count leaves nothing to wait for. The framings that end with a mark stay open even for
  // an empty text, since the mark itself still has to come.
  arguments_open_ = framing_ == Framing::count ? expected_ > 0 : framing_ != Framing::none;
  awaiting_answer_ = true;
  append_label();
}

void LineDecoder::start_goods_record() {
  start_command(0);  // no command byte: clears what was in progress
  // Must follow start_command, which sets layout_ itself and would overwrite this value.
  layout_ = &kGoodsRecord;
  framing_ = Framing::count;
  expected_ = printer::goods_record::kSize;
  arguments_open_ = true;
}

// Moves bytes into arguments_ until the framing says they are complete or the burst runs out.
// Progress is kept in members, so a later call goes on where this one stopped. The caller resumes
// at the returned count.
std::size_t LineDecoder::take_arguments(std::span<const std::uint8_t> bytes) {
  std::size_t taken = 0;
  while (arguments_open_ && taken < bytes.size()) {
    const std::uint8_t byte = bytes[taken];
    switch (framing_) {
      case Framing::none:
      case Framing::total:
        arguments_open_ = false;
        continue;
      case Framing::count:
        arguments_.push_back(byte);
        ++taken;
        arguments_open_ = arguments_.size() < expected_;
        continue;
      case Framing::line_feed:
        if (byte == printer::kEsc) {
          arguments_open_ = false;  // broken off: the ESC starts the next command
          layout_ = nullptr;
          return taken;
        }
        arguments_.push_back(byte);
        ++taken;
        arguments_open_ = byte != printer::kLf;
        continue;
      case Framing::display:
      case Framing::document: {
        const std::uint8_t terminator = framing_ == Framing::display ? 'S' : 'Q';
        if (escape_in_text_) {
          escape_in_text_ = false;
          if (byte != terminator) {
            arguments_open_ = false;  // broken off: the ESC before starts the next command
            layout_ = nullptr;
            // Gives back the ESC that was already counted: for 41 1B 55 the count is 2 at the 55,
            // so 1 is returned and the caller goes on at 1B 55. If the ESC came in an earlier
            // burst, the count is 0 and must not wrap below zero.
            return taken == 0 ? 0 : taken - 1;
          }
          // Removes the ESC, which was stored before it was known whether the terminator would
          // follow. escape_in_text_ is a member because the two bytes may fall in different
          // bursts.
          arguments_.pop_back();  // the terminator is no part of the text
          ++taken;
          arguments_open_ = false;
          continue;
        }
        escape_in_text_ = byte == printer::kEsc;
        arguments_.push_back(byte);
        ++taken;
        continue;
      }
    }
  }
  if (framing_ == Framing::count && arguments_.size() >= expected_) arguments_open_ = false;
  return taken;
}

// Runs only once the printer has taken the command, so a refused open or close leaves the context
// as it was. It can run before the arguments are in, and so does not look at them.
void LineDecoder::on_accepted() {
  reply_open_ = layout_ != nullptr && layout_->reply != ReplyLayout::none;
  switch (code_) {
    case 0x20:
      receipt_ = Receipt::numbered;
      break;
    case 0x21:
      receipt_ = Receipt::unnumbered;
      break;
    case '$':
    case '#':
      receipt_ = Receipt::none;
      goods_batch_ = false;
      break;
    case '?':
      goods_batch_ = true;
      break;
    case 'Q':
      goods_batch_ = false;
      break;
    default:
      break;
  }
}

void LineDecoder::append_label() {
  if (layout_ == &kGoodsRecord) {
    text_ += "goods record";
    return;
  }
  if (code_ == 0x07 && label_receipt_ == Receipt::none) {
    text_ += "end of lines, no receipt open";
    return;
  }
  text_ += printer::VirtualPrinter::command_name(code_).value_or("command");
  if (code_ == 0x07 && label_receipt_ == Receipt::numbered)
    text_ += ", none for a numbered receipt";
}

void LineDecoder::append_arguments() {
  // A text that ended at once, or a command without arguments, shows its label only.
  if (layout_ == nullptr || arguments_.empty()) return;
  const std::span<const std::uint8_t> args = arguments_;
  text_ += ' ';
  switch (layout_->arguments) {
    case ArgumentLayout::none:
      break;
    case ArgumentLayout::text:
    case ArgumentLayout::display:
    case ArgumentLayout::document:
      append_text(text_, args);
      break;
    case ArgumentLayout::option_byte:
      text_ += "0x";
      printer::append_hex_byte(text_, args[0]);
      break;
    case ArgumentLayout::number:
    case ArgumentLayout::total:
      if (layout_->arguments == ArgumentLayout::number) {
        text_ += "number ";
        append_number(text_, le32(args));
      } else {
        append_amount(text_, le32(args));
      }
      break;
    case ArgumentLayout::position:
      // These digits are characters, unlike the raw values in the clock and period layouts. "0512"
      // reads "05, operator 12"; anything else is quoted as it came.
      if (!std::all_of(args.begin(), args.end(),
                       [](std::uint8_t byte) { return byte >= '0' && byte <= '9'; })) {
        append_text(text_, args);
        break;
      }
      text_.append(args.begin(), args.begin() + 2);
      text_ += ", operator ";
      text_.append(args.begin() + 2, args.end());
      break;
    case ArgumentLayout::line_record:
      append_line_record(text_, args);
      break;
    case ArgumentLayout::percent:
      append_number(text_, args[0]);
      text_ += '%';
      break;
    case ArgumentLayout::text_line:
      append_text_line(text_, args);
      break;
    case ArgumentLayout::clock_change:
      // The direction must be 0 or 1 and the minutes two raw digits, so 1 3 0 reads "+30 min".
      if (args[0] > 1 || !all_digit_values(args.subspan(1))) {
        text_ += "not a clock change";
        break;
      }
      text_ += args[0] == 1 ? '+' : '-';
      append_number(text_, args[1] * 10 + args[2]);
      text_ += " min";
      break;
    case ArgumentLayout::period:
      if (!all_digit_values(args)) {
        text_ += "not date digits";
        break;
      }
      append_digit_pairs(text_, args.first(6), "-");
      text_ += " to ";
      append_digit_pairs(text_, args.subspan(6), "-");
      break;
    case ArgumentLayout::goods_record:
      text_ += "rate ";
      append_rate(text_, args[printer::goods_record::kRateIndex]);
      text_ += ' ';
      append_text(text_, trim_spaces(args.subspan(printer::goods_record::kName,
                                                  printer::goods_record::kNameSize)));
      break;
  }
  // A layout of none adds nothing after the space written above, so that space is taken off again.
  if (text_.back() == ' ') text_.pop_back();
}

// Called only when the reply has its full size, so the fixed indexes and the split at six are
// within it. A clock reply of 2 4 0 5 1 7 1 4 3 0 reads "24-05-17 14:30".
void LineDecoder::append_reply() {
  const std::span<const std::uint8_t> reply = reply_;
  switch (layout_->reply) {
    case ReplyLayout::none:
      break;
    case ReplyLayout::status:
      append_status(text_, layout_->status_byte, reply[0]);
      break;
    case ReplyLayout::clock:
      text_ += ' ';
      if (!all_digit_values(reply)) {
        text_ += "not clock digits";
        break;
      }
      append_digit_pairs(text_, reply.first(6), "-");
      text_ += ' ';
      append_digit_pairs(text_, reply.subspan(6), ":");
      break;
    case ReplyLayout::tax_rates:
      for (std::size_t rate = 0; rate < reply.size(); ++rate) {
        text_ += rate == 0 ? " " : ", ";
        text_ += static_cast<char>('A' + rate);
        text_ += ' ';
        // 0xFF marks a rate that is not in use and must not be printed as 255%.
        if (reply[rate] == 0xFF) {
          text_ += "unused";
        } else {
          append_number(text_, reply[rate]);
          text_ += '%';
        }
      }
      break;
    case ReplyLayout::last_transaction:
      text_ += ' ';
      // The low byte comes first: 2C 01 is 44 + 256, so 300.
      append_number(text_, reply[0] | reply[1] << 8);
      break;
  }
}

}  // namespace fpdrv::console
