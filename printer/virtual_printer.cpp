/*
 * Acts as the printer's end of the line: it admits or refuses each command byte, carries out
 * commands once their arguments are in, and journals the outcome. One table, looked up by command
 * byte, gives a command its name, framing, refusal check and handler; admit applies the check, and
 * execute later runs the handler. Handlers change the receipt, shift, clock and goods state,
 * append answer bytes to reply_ and describe themselves through note or note_rendered, which read
 * the code_ and running_args_ that execute has just set. Many journal texts are rendered later
 * from those kept arguments, so a renderer and its handler must agree on the argument layout and
 * on the limits.
 */
#include "printer/virtual_printer.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <type_traits>

namespace fpdrv::printer {

namespace {

// With this many names in the batch, a further record is journalled as refused and not stored.
constexpr std::size_t kGoodsTableSize = 400;
// A starting size, not a limit: longer arguments, such as a long text line, make the buffers grow.
constexpr std::size_t kArgumentsReserved = 64;

// The caller must make sure that offset + 3 lies inside the span, as nothing is checked here. The
// bytes 39 30 00 00 (hex) give 0x3039, which is 12345, and four FF bytes give -1.
std::int32_t le32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  // Each byte is widened to unsigned 32 bits before its shift; otherwise the top byte would be
  // shifted as a signed int and could run into the sign bit.
  const std::uint32_t value = static_cast<std::uint32_t>(bytes[offset]) |
                              static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
                              static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
                              static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
  return static_cast<std::int32_t>(value);  // two's complement, as sent
}

std::string text_of(std::span<const std::uint8_t> bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Rounds numerator / 100 half away from zero.
std::int64_t hundredth_rounded(std::int64_t numerator) {
  // Integer division drops the fraction toward zero, so a negative value is negated, rounded and
  // negated back: 149 gives 1, 150 gives 2 and -150 gives -2.
  return numerator >= 0 ? (numerator + 50) / 100 : -((-numerator + 50) / 100);
}

// The total after the discount, rounded as the host rounds it: the total times
// (100 - percent), in hundredths.
std::int64_t discounted_total(const Receipt& receipt) {
  // run_discount lets no percentage above 99 through, so the factor stays between 1 and 100. A
  // total of 1999 with 10 percent gives 1999 * 90 = 179910, rounded to 1799; with no discount the
  // total comes back unchanged.
  return hundredth_rounded(receipt.total * (100 - receipt.discount_percent));
}

// The answer "text" also marks an unknown selector: run_text_line compares against it to decide
// whether a repeated line replaces the earlier one. A new kind that should be replaced on a retry
// needs its own case here.
std::string_view text_line_kind(char kind) {
  switch (kind) {
    case '0':
      return "paid";
    case '1':
      return "change";
    case '<':
      return "transaction";
    case '5':
      return "operator";
    default:
      return "text";
  }
}

// The receipt line record as decoded; its strings keep their capacity.
void decode_line(std::span<const std::uint8_t> args, ReceiptLine& line) {
  namespace rec = line_record;
  // The fixed offsets need the whole 49-byte record, which the command's table row asks for.
  // Values are taken as they come, without range checks, because the journal also decodes lines
  // that were refused.
  const auto name = args.subspan(rec::kName, rec::kNameSize);
  const auto unit = args.subspan(rec::kUnit, rec::kUnitSize);
  // Any byte other than the storno mark reads as a sale here; run_receipt_line turns other kinds
  // away before it decodes.
  line.storno = args[rec::kKind] == rec::kStorno;
  // From a pointer: assigning an iterator range of bytes goes through a temporary string.
  line.name.assign(reinterpret_cast<const char*>(name.data()), name.size());
  line.quantity_digits = le32(args, rec::kQuantityDigits);
  line.quantity_decimals = args[rec::kQuantityDecimals];
  line.unit.assign(reinterpret_cast<const char*>(unit.data()), unit.size());
  line.unit_price = le32(args, rec::kUnitPrice);
  line.rate_index = args[rec::kRateIndex];
  line.value = le32(args, rec::kValue);
}

// Needs at least the two bytes of the form code, which run_document checks first. After them come
// fields separated by LF, each a two-byte code and its text: "12AAx", LF, LF, "BB" gives form 12,
// field AA with text "x" and field BB with an empty text.
TemplateDocument decode_document(std::span<const std::uint8_t> args) {
  TemplateDocument document;
  document.code = text_of(args.subspan(0, 2));
  std::size_t start = 2;
  while (start < args.size()) {
    std::size_t end = start;
    while (end < args.size() && args[end] != kLf) ++end;
    // Two LFs in a row, or one at the very end, enclose nothing and add no field.
    if (end > start) {
      // A field of a single byte gives a one-byte code and an empty text, instead of reading past
      // its end.
      const std::size_t code_length = std::min<std::size_t>(2, end - start);
      document.fields.push_back(
          {text_of(args.subspan(start, code_length)),
           text_of(args.subspan(start + code_length, end - start - code_length))});
    }
    // Steps over the LF. After a last field without one, start ends up one past the size, which
    // also stops the loop.
    start = end + 1;
  }
  return document;
}

GoodsName decode_goods(std::span<const std::uint8_t> args) {
  return {args[goods_record::kRateIndex],
          text_of(args.subspan(goods_record::kName, goods_record::kNameSize))};
}

// Journal renderers: an entry's text (after its label) and details, made when the journal
// is read from what the command kept: its arguments and up to two values.

// A stored text, with details decoded from the arguments.
template <class Details>
void render_with_details(const JournalNote& note, std::string& text, JournalDetails* details) {
  // The text is added even when no details are asked for. When they are, *details must already
  // hold this Details type, since std::get looks for that one; the details_index stored with the
  // entry names it.
  text += note.text;
  if (details == nullptr) return;
  if constexpr (std::is_same_v<Details, ReceiptLine>) {
    decode_line(note.arguments, std::get<ReceiptLine>(*details));
  } else if constexpr (std::is_same_v<Details, TemplateDocument>) {
    std::get<TemplateDocument>(*details) = decode_document(note.arguments);
  } else if constexpr (std::is_same_v<Details, GoodsName>) {
    std::get<GoodsName>(*details) = decode_goods(note.arguments);
  }
}

// A command dropped: its stored text; details: the count (values[0]), the reason (the
// extra text) and the first argument bytes.
void render_dropped_command(const JournalNote& note, std::string& text, JournalDetails* details) {
  text += note.text;
  if (details == nullptr) return;
  auto& dropped = std::get<DroppedBytes>(*details);
  dropped.count = static_cast<std::size_t>(note.values[0]);
  dropped.reason.assign(note.extra);
  dropped.shown = hex_bytes(note.arguments);
}

// values: the status byte's number and its value.
void render_status(const JournalNote& note, std::string& text, JournalDetails*) {
  text += "status ";
  append_number(text, note.values[0]);
  text += " -> 0x";
  append_hex_byte(text, static_cast<std::uint8_t>(note.values[1]));
}

// The clock's shown fields, packed 16 bits each: year (two digits), month, day, hour;
// and the minute.
std::array<std::int64_t, 2> pack_clock(const DateTime& now) {
  // Narrowing to 16 unsigned bits before widening keeps a field from spilling into its neighbours.
  // For 2025-01-02 13:45 the first value holds 25, 1, 2 and 13 from the low end up, and the second
  // holds 45.
  auto field = [](int value, int shift) {
    return static_cast<std::uint64_t>(static_cast<std::uint16_t>(value)) << shift;
  };
  return {static_cast<std::int64_t>(field(now.year % 100, 0) | field(now.month, 16) |
                                    field(now.day, 32) | field(now.hour, 48)),
          now.minute};
}

void render_clock(const JournalNote& note, std::string& text, JournalDetails*) {
  const auto packed = static_cast<std::uint64_t>(note.values[0]);
  // The narrowing cast drops the higher fields, so each shift leaves one. The shifts must stay in
  // step with those in pack_clock.
  auto field = [&](int shift) { return static_cast<std::int16_t>(packed >> shift); };
  const int fields[5] = {field(0), field(16), field(32), field(48),
                         static_cast<int>(note.values[1])};
  text += "clock -> ";
  // Each separator goes before its field, so the first is empty and the row reads year-month-day
  // hour:minute.
  constexpr std::string_view kSeparators[5] = {"", "-", "-", " ", ":"};
  for (std::size_t i = 0; i < 5; ++i) {
    text += kSeparators[i];
    text += two_digits(fields[i]);
  }
}

void render_last_transaction(const JournalNote& note, std::string& text, JournalDetails*) {
  text += "last transaction -> ";
  append_number(text, note.values[0]);
}

// values[0]: the four rates, one byte each.
void render_tax_rates(const JournalNote& note, std::string& text, JournalDetails*) {
  text += "tax rates ->";
  // Rate A sits in the lowest byte, as run_tax_rates packs it. Rates 23, 8, 5 and 0xFF read as "23
  // 8 5 --".
  for (int i = 0; i < 4; ++i) {
    const auto rate =
        static_cast<std::uint8_t>(static_cast<std::uint64_t>(note.values[0]) >> (8 * i));
    text += ' ';
    if (rate == kRateNotInUse) {
      text += "--";
    } else {
      append_number(text, rate);
    }
  }
}

void render_position(const JournalNote& note, std::string& text, JournalDetails*) {
  const auto& args = note.arguments;
  text += "position ";
  // Subtracting '0' is sound because run_position returns before journalling with this renderer if
  // an argument is not a digit.
  text += two_digits((args[0] - '0') * 10 + (args[1] - '0'));
  text += ", operator ";
  text += two_digits((args[2] - '0') * 10 + (args[3] - '0'));
}

void render_open_numbered(const JournalNote& note, std::string& text, JournalDetails*) {
  text += "receipt open, number ";
  append_number(text, le32(note.arguments, 0));
}

// values: the declared total and the printer's own.
void render_receipt_total(const JournalNote& note, std::string& text, JournalDetails*) {
  text += "receipt total ";
  append_number(text, note.values[0]);
  // The printer's own sum is shown just when the two differ, so a matching total gives a short
  // entry, while 1800 against 1799 adds "(printer's total 1799)".
  if (note.values[1] != note.values[0]) {
    text += " (printer's total ";
    append_number(text, note.values[1]);
    text += ')';
  }
}

// Why a whole receipt line was refused.
enum class LineRefusal : std::uint8_t {
  none,
  on_request,
  paper_out,
  decimals,
  rate_index,
  rate_not_in_use,
  quantity,
};

// Takes the decoded line as well, because some reasons quote the value at fault, such as the
// decimals or the rate index.
void append_line_refusal(std::string& text, LineRefusal refusal, const ReceiptLine& line) {
  switch (refusal) {
    case LineRefusal::none:
      return;
    case LineRefusal::on_request:
      text += "refused on request";
      return;
    case LineRefusal::paper_out:
      text += "paper out";
      return;
    case LineRefusal::decimals:
      append_number(text, line.quantity_decimals);
      text += " quantity decimals";
      return;
    case LineRefusal::rate_index:
      text += "rate index ";
      append_number(text, line.rate_index);
      text += " out of range";
      return;
    case LineRefusal::rate_not_in_use:
      text += "rate ";
      text += rate_letter(line.rate_index);
      text += " not in use";
      return;
    case LineRefusal::quantity:
      text += "quantity not positive";
      return;
  }
}

// values[0]: the LineRefusal.
void render_receipt_line(const JournalNote& note, std::string& text, JournalDetails* details) {
  ReceiptLine decoded;
  // With details wanted, the line is decoded straight into the caller's object, whose strings can
  // be used again; otherwise a local one serves for the text alone.
  ReceiptLine& line = details != nullptr ? std::get<ReceiptLine>(*details) : decoded;
  decode_line(note.arguments, line);
  text += line.storno ? "storno " : "sale ";
  append_quoted(text, line.name);
  text += " quantity ";
  append_number(text, line.quantity_digits);
  text += " (";
  append_number(text, line.quantity_decimals);
  text += " decimals) unit ";
  append_quoted(text, line.unit);
  text += " price ";
  append_number(text, line.unit_price);
  text += " rate ";
  text += rate_letter(line.rate_index);
  text += " value ";
  append_number(text, line.value);
  // The handler stored its verdict as a number, so the reason shown is the one it acted on and is
  // not worked out again from the record.
  const auto refusal = static_cast<LineRefusal>(note.values[0]);
  if (refusal != LineRefusal::none) {
    text += "; item refused: ";
    append_line_refusal(text, refusal, line);
    text += "; receipt ended";
  }
}

void render_discount(const JournalNote& note, std::string& text, JournalDetails*) {
  text += "discount ";
  append_number(text, note.arguments[0]);
  // The handler passes no verdict for a discount, so this limit must stay equal to the one in
  // run_discount, or the journal would tell a different story from the receipt.
  text += note.arguments[0] > 99 ? "% refused: above 99%" : "%";
}

void render_text_line(const JournalNote& note, std::string& text, JournalDetails*) {
  text += "text line ";
  // There is a first argument to read: run_text_line journals an empty line with a plain text
  // instead of this renderer.
  text += text_line_kind(static_cast<char>(note.arguments[0]));
  text += ' ';
  append_quoted(text, note.arguments.subspan(1));
}

// values: the total and the transaction number.
void render_close(const JournalNote& note, std::string& text, JournalDetails*) {
  text += "receipt close: total ";
  append_number(text, note.values[0]);
  text += ", transaction ";
  append_number(text, note.values[1]);
}

void render_display(const JournalNote& note, std::string& text, JournalDetails*) {
  text += "display ";
  append_quoted(text, note.arguments);
}

}  // namespace

// One command's row. The count is a fixed argument length, used with the count and total framings
// and 0 elsewhere. A null refusal means that the printer's state does not keep the command out.
// The handler returns nothing when it has dealt with the command, even if it refused the content,
// and a reason when the arguments cannot be used as this command at all.
struct VirtualPrinter::CommandEntry {
  std::uint8_t code;  // 0 for the goods record, which has no ESC prefix
  std::string_view name;
  Framing framing;
  std::uint8_t count;
  Refusal (VirtualPrinter::*refusal)() const;
  Outcome (VirtualPrinter::*run)(Args);
};

// Returns a row that lives as long as the program, or null for a byte with no command. The goods
// record is not found here; goods_record_entry holds it.
const VirtualPrinter::CommandEntry* VirtualPrinter::find_command(std::uint8_t code) {
  using P = VirtualPrinter;
  // Rows that share a handler, such as the four status reads or the three drawers, are told apart
  // inside it by code_. When adding such a row, check the arithmetic the handler does on the byte.
  static constexpr CommandEntry kCommands[] = {
      {'[', "status 0", Framing::none, 0, nullptr, &P::run_status},
      {'T', "status 1", Framing::none, 0, nullptr, &P::run_status},
      {'U', "status 2", Framing::none, 0, nullptr, &P::run_status},
      {'V', "status 3", Framing::none, 0, nullptr, &P::run_status},
      {'5', "clock", Framing::none, 0, nullptr, &P::run_clock_read},
      {'6', "clock change", Framing::count, 3, &P::refuse_in_receipt, &P::run_clock_change},
      {'f', "last transaction", Framing::none, 0, nullptr, &P::run_last_transaction},
      {'p', "tax rates", Framing::none, 0, nullptr, &P::run_tax_rates},
      {'C', "position", Framing::count, 4, nullptr, &P::run_position},
      {'t', "option", Framing::count, 1, nullptr, &P::run_option_t},
      {'F', "option", Framing::count, 1, nullptr, &P::run_option_f},
      {'*', "reset", Framing::none, 0, nullptr, &P::run_reset},
      {'Q', "end of document", Framing::none, 0, nullptr, &P::run_end_of_document},
      {0x07, "receipt total", Framing::total, 4, nullptr, &P::run_receipt_total},
      {0x20, "receipt open", Framing::count, 4, &P::refuse_opening, &P::run_open_numbered},
      {0x21, "receipt open", Framing::none, 0, &P::refuse_opening, &P::run_open},
      {0x06, "receipt line", Framing::count, line_record::kSize, &P::refuse_without_receipt,
       &P::run_receipt_line},
      {kEsc, "discount", Framing::count, 1, &P::refuse_without_receipt, &P::run_discount},
      {0x09, "text line", Framing::line_feed, 0, &P::refuse_without_receipt, &P::run_text_line},
      {'$', "receipt close", Framing::none, 0, &P::refuse_without_receipt, &P::run_close},
      {'#', "receipt cancel", Framing::none, 0, nullptr, &P::run_cancel},
      {'%', "shift end", Framing::none, 0, &P::refuse_printing, &P::run_shift_end},
      {'&', "state report", Framing::none, 0, &P::refuse_printing, &P::run_state_report},
      {0x22, "cashier report", Framing::none, 0, &P::refuse_printing, &P::run_cashier_report},
      {'(', "detailed period report", Framing::count, 12, &P::refuse_printing,
       &P::run_period_report},
      {')', "summary period report", Framing::count, 12, &P::refuse_printing,
       &P::run_period_report},
      {'s', "document", Framing::document, 0, &P::refuse_printing, &P::run_document},
      {'?', "goods batch", Framing::none, 0, &P::refuse_goods_batch, &P::run_goods_batch},
      {'R', "display", Framing::display, 0, nullptr, &P::run_display},
      {'W', "drawer 1", Framing::none, 0, nullptr, &P::run_drawer},
      {'X', "drawer 2", Framing::none, 0, nullptr, &P::run_drawer},
      {'Y', "drawer 3", Framing::none, 0, nullptr, &P::run_drawer},
  };
  // Each command byte's place in kCommands (kNoCommand for an unknown byte): a command is
  // looked up twice, at its admission and when carried out.
  static constexpr std::uint8_t kNoCommand = 0xFF;
  // Worked out at compile time, so a lookup at run time is a single array read.
  static constexpr auto kIndex = [] {
    // Keeps every row's place within one byte and distinct from the mark for an unknown command.
    static_assert(std::size(kCommands) < kNoCommand);
    std::array<std::uint8_t, 256> index{};
    index.fill(kNoCommand);
    for (std::size_t i = std::size(kCommands); i-- > 0;) {  // the first entry of a byte wins
      index[kCommands[i].code] = static_cast<std::uint8_t>(i);
    }
    return index;
  }();
  const std::uint8_t at = kIndex[code];
  return at == kNoCommand ? nullptr : &kCommands[at];
}

std::optional<std::string_view> VirtualPrinter::command_name(std::uint8_t code) {
  const CommandEntry* entry = find_command(code);
  if (entry == nullptr) return std::nullopt;
  return entry->name;
}

// Gives the table's count. For the receipt total, the number of bytes really expected depends on
// the open receipt; argument_count works that out.
std::optional<VirtualPrinter::CommandFraming> VirtualPrinter::command_framing(std::uint8_t code) {
  const CommandEntry* entry = find_command(code);
  if (entry == nullptr) return std::nullopt;
  return CommandFraming{entry->framing, entry->count};
}

const VirtualPrinter::CommandEntry& VirtualPrinter::goods_record_entry() {
  // Kept apart from kCommands because its code 0 stands for "no command byte"; as a table row it
  // would turn the byte 0 after an ESC into a known command. It has no refusal check, so its
  // handler counts on an open batch.
  static const CommandEntry kGoodsRecord{0,
                                         "goods record",
                                         Framing::count,
                                         goods_record::kSize,
                                         nullptr,
                                         &VirtualPrinter::run_goods_record};
  return kGoodsRecord;
}

std::string_view VirtualPrinter::refusal_text(Refusal refusal) {
  switch (refusal) {
    case Refusal::none:
      return "";
    case Refusal::unknown:
      return "unknown command";
    case Refusal::injected:
      return "NAK injected";
    case Refusal::no_receipt:
      return "no receipt open";
    case Refusal::receipt_open:
      return "a receipt is open";
    case Refusal::paper_out:
      return "paper out";
    case Refusal::shift_pending:
      return "the shift must be closed first";
    case Refusal::transaction_pending:
      return "a transaction is pending";
  }
  // Reached just by a value outside the enumeration; each named refusal has returned by now.
  return "";
}

VirtualPrinter::VirtualPrinter(emu::VirtualClock& clock, emu::LinePort& port)
    : clock_(clock),
      port_(port),
      sender_(clock, port),
      receiver_(clock, sender_, *this),
      faults_(clock, port, sender_, receiver_, settings_, *this) {
  // Room for the common commands' arguments and replies, so that taking them allocates
  // nothing from the first one.
  running_args_.reserve(kArgumentsReserved);
  reply_.reserve(kArgumentsReserved);
  line_scratch_.name.reserve(line_record::kNameSize);
  line_scratch_.unit.reserve(line_record::kUnitSize);
  // The two bases are a pair: the printer's time at a moment, and that moment on the virtual
  // clock. clock_seconds adds what has passed since.
  clock_base_seconds_ = to_seconds(DateTime{});
  clock_base_time_ = clock_.now();
  // The port takes its format from the sender, so that both ends of this printer's line start
  // alike; set_line_format keeps them so.
  port_.set_format(sender_.format());
  port_.set_cts(true);
  port_.set_dsr(true);
}

VirtualPrinter::~VirtualPrinter() = default;

// ---------------------------------------------------------------------------------------
// Receiving: the receiver frames the bytes, the state decides and journals

void VirtualPrinter::on_byte(std::uint8_t byte) {
  receiver_.on_byte(byte);
}

void VirtualPrinter::on_framing_error() {
  receiver_.on_framing_error();
}

// The host's DTR and RTS lines have no effect on this printer.
void VirtualPrinter::on_modem_control(bool /*dtr*/, bool /*rts*/) {}

// A command without a code is a goods record. The result is null when there is a code but no row
// for it, so callers check it before use.
const VirtualPrinter::CommandEntry* VirtualPrinter::entry_of(const ReceivedCommand& command) {
  return command.code ? find_command(*command.code) : &goods_record_entry();
}

// The receipt total carries its four amount bytes just while a receipt opened without a number is
// open. After ESC 0x21 the answer is 4; after ESC 0x20, or with no receipt open, it is 0. The
// framings in the default branch have no fixed count.
std::size_t VirtualPrinter::argument_count(const CommandEntry& entry) const {
  switch (entry.framing) {
    case Framing::count:
      return entry.count;
    case Framing::total:
      return receipt_open_ && !receipt_.number ? entry.count : 0;
    default:
      return 0;
  }
}

// Decides on a command byte before its arguments arrive. The first reason that applies wins: lost
// on the line, a NAK asked for by the harness, an unknown byte, then the printer's state. A
// refusal is journalled here; an accepted command is journalled by its handler.
Admission VirtualPrinter::admit(std::uint8_t code) {
  const CommandEntry* command = find_command(code);
  const AdmissionFault fault = faults_.at_admission(code);
  // A lost command leaves here, with no journal entry from this method and no change to the
  // receipt.
  if (fault == AdmissionFault::lost) return {Admission::Verdict::lost, Framing::none, 0};
  Refusal refusal = Refusal::none;
  if (settings_.nak_armed(code) || fault == AdmissionFault::nak) {
    refusal = Refusal::injected;
  } else if (command == nullptr) {
    refusal = Refusal::unknown;
  } else if (command->refusal != nullptr) {
    refusal = (this->*command->refusal)();
  }
  // The count is needed for a refused command too, so it is worked out before the verdict is
  // looked at.
  const std::size_t count = command ? argument_count(*command) : 0;

  // The row cannot be null here, because a missing row has already set a refusal.
  if (refusal == Refusal::none) return {Admission::Verdict::accepted, command->framing, count};
  std::string& text = note_scratch();
  text += "NAK ";
  append_command_label(text, code);
  if (command != nullptr) {
    text += ' ';
    text += command->name;
  }
  text += " (";
  text += refusal_text(refusal);
  text += ')';
  JournalWrite entry;
  entry.at = clock_.now();
  entry.kind = JournalKind::refused;
  entry.command = code;
  entry.text = text;
  journal_.add(entry);
  // Comes after the entry above, so that the journal shows the NAK first and the end of the
  // receipt as its result.
  if (code == 0x06) refuse_line_by_nak();
  // An unknown byte has no row, so nothing tells how many argument bytes might follow it.
  if (command == nullptr) return {Admission::Verdict::unknown, Framing::none, 0};
  // Framing and count go back with the refusal, so that the arguments the host still sends can be
  // skipped and not be taken for new commands.
  return {Admission::Verdict::refused, command->framing, count};
}

Execution VirtualPrinter::execute(const ReceivedCommand& command) {
  const CommandEntry* entry = entry_of(command);
  if (entry == nullptr) return {{}, "unknown command"};
  // Set before the handler runs: shared handlers read code_ to learn which command they are, and
  // note_rendered copies both members into the entry.
  code_ = command.code;
  running_args_.assign(command.arguments.begin(), command.arguments.end());
  // Handlers just append to the reply, so bytes left from the previous command would be sent again
  // without this.
  reply_.clear();
  Execution execution;
  execution.unusable = (this->*entry->run)(command.arguments);
  // Runs after the handler, so a fault plan acts on the state the command left behind. The flag is
  // true when the arguments were usable, even if the handler refused their content.
  faults_.at_execution(command, !execution.unusable);
  // The count withheld must not exceed the reply's size, since the subtraction below is unsigned;
  // that is why the size is passed. Holding back 3 bytes of the ten-byte clock answer sends the
  // first 7.
  if (const std::size_t withheld = settings_.take_reply_cut(reply_.size())) {
    reply_.resize(reply_.size() - withheld);
    note("reply cut short: " + std::to_string(withheld) + " bytes withheld");
  }
  execution.reply = reply_;
  return execution;
}

void VirtualPrinter::dropped(const ReceivedCommand& command, Drop drop, std::string_view reason) {
  const CommandEntry* known = entry_of(command);
  const std::string_view name = known ? known->name : "command";
  const Args args = command.arguments;
  std::string& text = note_scratch();
  JournalWrite entry;
  entry.at = clock_.now();
  entry.kind = JournalKind::dropped;
  entry.command = command.code;
  entry.arguments = args;
  entry.extra = reason;
  // The renderer reads the count from values[0] and the reason from extra, so these fields and
  // render_dropped_command must change together.
  entry.render = &render_dropped_command;
  entry.details_index = DetailsIndex<DroppedBytes>::value;
  switch (drop) {
    case Drop::refused_arguments:
      // Just the arguments count here, as the ESC and the command byte were already dealt with by
      // the refusal. An abandoned command counts them as well: 10 argument bytes make 12.
      entry.values[0] = static_cast<std::int64_t>(args.size());
      text += "skipped ";
      append_number(text, static_cast<std::int64_t>(args.size()));
      text += " argument bytes of the refused ";
      append_command_label(text, command.code.value_or(0));
      text += ' ';
      text += name;
      break;
    case Drop::abandoned: {
      // The two bytes ESC and the command byte count with the arguments.
      const std::size_t prefix = command.code ? 2 : 0;
      entry.values[0] = static_cast<std::int64_t>(args.size() + prefix);
      text += "dropped ";
      if (command.code) {
        append_command_label(text, *command.code);
        text += ' ';
      }
      text += name;
      text += ": ";
      text += reason;
      break;
    }
  }
  entry.text = text;
  journal_.add(entry);
}

void VirtualPrinter::stray(std::optional<std::uint8_t> byte, StrayReason reason) {
  journal_.add_dropped(clock_.now(), byte, stray_reason_text(reason));
}

// The display takes its text byte by byte through here, which is why run_display has nothing left
// to do but journal.
void VirtualPrinter::display_byte(std::uint8_t byte) {
  display_.feed(byte);
}

// For events that are not the work of a running handler: the entry carries no command byte and no
// arguments, unlike those made by note.
void VirtualPrinter::note_event(std::string_view text) {
  JournalWrite entry;
  entry.at = clock_.now();
  entry.text = text;
  journal_.add(entry);
}

// Meant for use while a command is being carried out, as the entry takes its command byte and
// arguments from that command.
void VirtualPrinter::note(std::string_view text) {
  note_rendered(nullptr, {}, 0, text);
}

template <class Details>
void VirtualPrinter::note(std::string_view text, const Details&) {
  // The details object itself is not stored. Its type picks the renderer, which decodes the same
  // details again from the arguments when the journal is read, so a handler must pass what those
  // arguments decode to.
  note_rendered(&render_with_details<Details>, {}, DetailsIndex<Details>::value, text);
}

void VirtualPrinter::note_rendered(JournalRenderer render, std::array<std::int64_t, 2> values,
                                   std::uint8_t details_index, std::string_view text) {
  JournalWrite entry;
  entry.at = clock_.now();
  // No command byte means that a goods record is being carried out.
  entry.kind = code_ ? JournalKind::command : JournalKind::goods_name;
  entry.command = code_;
  entry.labelled = true;
  entry.arguments = running_args_;
  entry.text = text;
  entry.render = render;
  entry.values = values;
  entry.details_index = details_index;
  journal_.add(entry);
}

// ---------------------------------------------------------------------------------------
// Harness settings that reach the line or the state, and what fired plans do to the state

void VirtualPrinter::set_silent(bool silent) {
  settings_.set_silent(silent);
  faults_.update_silence();
}

void VirtualPrinter::set_cts(bool high) {
  settings_.set_cts_high(high);
  // The wish is stored, but the line goes high just when the printer also has power; a printer
  // that is off keeps CTS low.
  port_.set_cts(high && faults_.powered());
}

void VirtualPrinter::set_paper_out(bool out) {
  // The settings answer the refusal checks and the status byte, while the roll is told the
  // opposite sense, whether paper is present. Both must change together.
  settings_.set_paper_out(out);
  printouts_.roll().set_paper(!out);
}

bool VirtualPrinter::set_clock(const DateTime& time) {
  if (!is_valid(time)) return false;
  // Both bases are replaced together. With one left as it was, clock_seconds would add time that
  // passed before the new setting.
  clock_base_seconds_ = to_seconds(time);
  clock_base_time_ = clock_.now();
  return true;
}

void VirtualPrinter::set_line_format(const emu::LineFormat& format) {
  sender_.set_format(format);
  port_.set_format(format);
}

void VirtualPrinter::clear_faults() {
  settings_.clear_faults();
  sender_.garble_next(0);
  faults_.clear();
  // Comes last because set_cts asks faults_ whether there is power, and the plans must have been
  // cleared by then.
  set_cts(true);
}

// What a printer keeps without power: its fiscal memory (rates, last transaction, shift
// totals, goods table), its clock and its settings. What it loses: the open receipt (the
// next start finds it as a transaction left open, to be voided), a goods batch being
// loaded, the display, a print in progress and the command being received.
void VirtualPrinter::power_lost(std::string& text) {
  if (receipt_open_) {
    receipt_open_ = false;
    // The receipt is not yet counted as cancelled. It blocks new openings as a pending transaction
    // until run_cancel ends it and adds it to the shift's count.
    transaction_pending_ = true;
    text += "; the open receipt is void";
  }
  if (goods_batch_) {
    goods_batch_.reset();
    text += "; the goods batch is lost";
  }
  item_refused_ = false;
  // Ends any print at once, so that the next job is timed from the present and not from the end of
  // the lost one.
  busy_until_ = clock_.now();
  display_.set_kind(display_.kind());
}

// A refused receipt line ends an open receipt, whether the refusal was a NAK or its
// content.
void VirtualPrinter::refuse_line_by_nak() {
  // Set before the check below, so status byte 2 shows the refusal even when no receipt was open.
  item_refused_ = true;
  if (!receipt_open_) return;
  end_receipt_cancelled();
  note_event("receipt ended: its line was refused");
}

// ---------------------------------------------------------------------------------------
// State

std::uint8_t VirtualPrinter::status_byte(int byte_number) const {
  if (byte_number < 0 || byte_number > 3) return 0;
  // A forced value replaces the whole byte, so none of the real conditions show through.
  if (const auto forced = settings_.forced_status(byte_number)) return *forced;
  auto bit = [](bool on, int position) { return static_cast<unsigned>(on) << position; };
  auto condition = [this](Condition c) { return settings_.condition(c); };
  unsigned value = 0;
  switch (byte_number) {
    case 0:
      // The version fills the upper four bits: version 3 on an initialised printer with no other
      // condition gives 0x31.
      value = bit(condition(Condition::initialised), 0) |
              bit(condition(Condition::service_initialised), 1) |
              bit(condition(Condition::service_block_a), 2) |
              bit(condition(Condition::flag_0_3), 3) |
              static_cast<unsigned>(settings_.version()) << 4;
      break;
    case 1:
      // Bit 1 covers both an open receipt and one left pending, so the host cannot tell them apart
      // by this byte. With a receipt open and the shift to be closed, the value is 0x02 + 0x08 =
      // 0x0A.
      value = bit(condition(Condition::service_block_b), 0) |
              bit(receipt_open() || transaction_pending_, 1) | bit(shift_pending_, 3) |
              bit(condition(Condition::service_block_c), 4) |
              bit(condition(Condition::display_fault), 6) |
              bit(condition(Condition::printer_fault), 7);
      break;
    case 2:
      value = bit(busy(), 0) | bit(settings_.paper_out(), 1) |
              bit(condition(Condition::hardware_fault), 2) |
              bit(condition(Condition::low_battery), 3) | bit(item_refused_, 4) |
              bit(condition(Condition::paper_out_b), 6) |
              bit(condition(Condition::printer_fault_b), 7);
      break;
    default: {
      const DisplayKind kind = display_.kind();
      // The display kinds exclude each other, so at most one of bits 0 to 2 is set. A nine_plus
      // display with all three drawers closed gives 0x04 + 0x08 + 0x10 + 0x20 = 0x3C.
      value = bit(kind == DisplayKind::nine, 0) | bit(kind == DisplayKind::two_by_twenty, 1) |
              bit(kind == DisplayKind::nine_plus, 2) | bit(settings_.drawer_closed(1), 3) |
              bit(settings_.drawer_closed(2), 4) | bit(settings_.drawer_closed(3), 5);
      break;
    }
  }
  return static_cast<std::uint8_t>(value);
}

std::int64_t VirtualPrinter::clock_seconds() const {
  // Part seconds are dropped: 2.7 seconds after the base was set, the clock stands 2 seconds on.
  return clock_base_seconds_ + (clock_.now() - clock_base_time_) / emu::kSecond;
}

DateTime VirtualPrinter::clock_time() const {
  return from_seconds(clock_seconds());
}

void VirtualPrinter::start_print(PrintJob job) {
  // Jobs queue up. With the printer busy until second 5, a 2-second job started at second 3 ends
  // at 7; on an idle printer it counts from now.
  busy_until_ = std::max(busy_until_, clock_.now()) + settings_.print_time(job);
}

VirtualPrinter::Refusal VirtualPrinter::refuse_without_receipt() const {
  return receipt_open() ? Refusal::none : Refusal::no_receipt;
}

// The order decides which reason the journal gives when several apply: with no paper and a shift
// to close, it says "paper out".
VirtualPrinter::Refusal VirtualPrinter::refuse_opening() const {
  if (receipt_open()) return Refusal::receipt_open;
  if (settings_.paper_out()) return Refusal::paper_out;
  if (shift_pending_) return Refusal::shift_pending;
  if (transaction_pending_) return Refusal::transaction_pending;
  return Refusal::none;
}

VirtualPrinter::Refusal VirtualPrinter::refuse_in_receipt() const {
  return receipt_open() ? Refusal::receipt_open : Refusal::none;
}

// A pending shift or transaction does not count here. The shift end goes through this check, and
// it is the command that clears a pending shift.
VirtualPrinter::Refusal VirtualPrinter::refuse_printing() const {
  if (receipt_open()) return Refusal::receipt_open;
  if (settings_.paper_out()) return Refusal::paper_out;
  return Refusal::none;
}

// Paper is not asked about, because loading names prints nothing; the table is printed at the end
// of the document.
VirtualPrinter::Refusal VirtualPrinter::refuse_goods_batch() const {
  return receipt_open() ? Refusal::receipt_open : Refusal::none;
}

// ---------------------------------------------------------------------------------------
// Commands

VirtualPrinter::Outcome VirtualPrinter::run_status(Args) {
  // '[' asks for byte 0, while 'T', 'U' and 'V' follow 'S' in the character set: 'U' - 'S' is 2.
  const int byte_number = *code_ == '[' ? 0 : *code_ - 'S';
  const std::uint8_t value = status_byte(byte_number);
  reply_.push_back(value);
  note_rendered(&render_status, {byte_number, value});
  return std::nullopt;
}

VirtualPrinter::Outcome VirtualPrinter::run_clock_read(Args) {
  const DateTime now = clock_time();
  // The answer is ten bytes, each a digit's value and not its character: 2025-01-02 13:45 goes out
  // as 2 5 0 1 0 2 1 3 4 5.
  const int fields[5] = {now.year % 100, now.month, now.day, now.hour, now.minute};
  for (int field : fields) {
    reply_.push_back(static_cast<std::uint8_t>(field / 10));
    reply_.push_back(static_cast<std::uint8_t>(field % 10));
  }
  note_rendered(&render_clock, pack_clock(now));
  return std::nullopt;
}

VirtualPrinter::Outcome VirtualPrinter::run_clock_change(Args args) {
  const std::uint8_t direction = args[0];
  // The first byte is the direction, 1 for forward and 0 for back, and the other two are digit
  // values. 1, 3, 0 moves the clock 30 minutes on.
  if (direction > 1 || args[1] > 9 || args[2] > 9) {
    return "not a clock change: " + hex_bytes(args);
  }
  const int minutes = args[1] * 10 + args[2];
  // Moving just the seconds base is enough, as the time passed since clock_base_time_ still counts
  // as before.
  clock_base_seconds_ += (direction == 1 ? 60 : -60) * static_cast<std::int64_t>(minutes);
  note(std::string("clock change ") + (direction == 1 ? "+" : "-") + std::to_string(minutes) +
       " min -> " + clock_text(clock_time()));
  return std::nullopt;
}

VirtualPrinter::Outcome VirtualPrinter::run_last_transaction(Args) {
  // The low byte goes first: transaction 300 is 0x012C and is sent as 2C 01.
  reply_.push_back(static_cast<std::uint8_t>(last_transaction_ & 0xFF));
  reply_.push_back(static_cast<std::uint8_t>(last_transaction_ >> 8));
  note_rendered(&render_last_transaction, {last_transaction_, 0});
  return std::nullopt;
}

VirtualPrinter::Outcome VirtualPrinter::run_tax_rates(Args) {
  std::uint64_t rates = 0;
  for (std::size_t i = 0; i < tax_rates_.size(); ++i) {
    reply_.push_back(tax_rates_[i]);
    rates |= static_cast<std::uint64_t>(tax_rates_[i]) << (8 * i);
  }
  note_rendered(&render_tax_rates, {static_cast<std::int64_t>(rates), 0});
  return std::nullopt;
}

VirtualPrinter::Outcome VirtualPrinter::run_position(Args args) {
  // Every digit is checked before anything is stored, so a bad argument leaves both numbers as
  // they were. "0312" sets position 3 and operator 12.
  for (std::uint8_t digit : args) {
    if (digit < '0' || digit > '9') return "not four digits: " + quoted(args);
  }
  position_number_ = (args[0] - '0') * 10 + (args[1] - '0');
  operator_number_ = (args[2] - '0') * 10 + (args[3] - '0');
  note_rendered(&render_position);
  return std::nullopt;
}

VirtualPrinter::Outcome VirtualPrinter::run_option_t(Args args) {
  option_t_ = args[0];
  note("option " + quoted(args));
  return std::nullopt;
}

VirtualPrinter::Outcome VirtualPrinter::run_option_f(Args args) {
  option_f_ = args[0];
  note("option 0x" + hex_bytes(args));
  return std::nullopt;
}

VirtualPrinter::Outcome VirtualPrinter::run_reset(Args) {
  std::string& text = note_scratch();
  text += "reset";
  // An open receipt and an open goods batch are left alone; a reset is not a loss of power, which
  // ends both.
  item_refused_ = false;
  if (settings_.take_pending_at_startup(Pending::transaction)) {
    transaction_pending_ = true;
    text += "; a transaction is pending";
  }
  if (settings_.take_pending_at_startup(Pending::shift)) {
    shift_pending_ = true;
    text += "; the shift must be closed";
  }
  start_print(PrintJob::reset);
  note(text);
  return std::nullopt;
}

VirtualPrinter::Outcome VirtualPrinter::run_end_of_document(Args) {
  // A goods batch is the one thing this command can end; without one it is still accepted and just
  // noted.
  if (!goods_batch_) {
    note("end of document: nothing open");
    return std::nullopt;
  }
  // The batch replaces the whole table and is not merged into it, so ending an empty batch leaves
  // an empty table.
  goods_table_ = std::move(*goods_batch_);
  // Moving the names out leaves the optional still set; this reset is what closes the batch.
  goods_batch_.reset();
  printouts_.goods_table(clock_time(), goods_table_);
  start_print(PrintJob::goods_batch);
  note("end of document: goods batch of " + std::to_string(goods_table_.size()) + " names");
  return std::nullopt;
}

void VirtualPrinter::open_new_receipt() {
  // The old receipt is wiped at the next opening and not at its close, so its facts can be read in
  // between.
  receipt_.clear();
  receipt_open_ = true;
}

VirtualPrinter::Outcome VirtualPrinter::run_receipt_total(Args args) {
  // The command has no refusal check in the table, so a total sent with no receipt open arrives
  // here and is accepted without effect.
  if (!receipt_open_) {
    note("receipt total: no receipt open");
    return std::nullopt;
  }
  if (args.empty()) {
    // A numbered receipt is expected to send no amount, so the two cases are worded differently.
    note(receipt_.number ? "receipt total" : "receipt total: no amount");
    return std::nullopt;
  }
  const std::int32_t declared = le32(args, 0);
  // The declared amount is kept beside the printer's own sum and does not correct it; a difference
  // shows in the journal entry.
  receipt_.declared_total = declared;
  const std::int64_t own = discounted_total(receipt_);
  note_rendered(&render_receipt_total, {declared, own});
  return std::nullopt;
}

VirtualPrinter::Outcome VirtualPrinter::run_open_numbered(Args args) {
  open_new_receipt();
  // Must follow open_new_receipt, which clears the number together with the rest.
  receipt_.number = le32(args, 0);
  item_refused_ = false;
  printouts_.receipt_open(clock_time(), receipt_.number);
  note_rendered(&render_open_numbered);
  return std::nullopt;
}

VirtualPrinter::Outcome VirtualPrinter::run_open(Args) {
  open_new_receipt();
  item_refused_ = false;
  printouts_.receipt_open(clock_time(), std::nullopt);
  note("receipt open");
  return std::nullopt;
}

VirtualPrinter::Outcome VirtualPrinter::run_receipt_line(Args args) {
  namespace rec = line_record;
  // The record's fixed bytes tell a line from bytes that slipped out of step.
  const std::uint8_t kind = args[rec::kKind];
  // Returning a reason here means that the bytes are not a receipt line, and this handler leaves
  // the receipt open. The content refusals further down end the receipt instead, so a new check
  // has to go on the right side of that divide.
  if (kind != rec::kSale && kind != rec::kStorno) {
    return "line kind 0x" + hex_bytes(args.subspan(rec::kKind, 1)) + " is neither sale nor storno";
  }
  if (args[rec::kQuantityMark] != rec::kQuantityMarkByte) return "no \"0\" before the quantity";
  if (args[rec::kRateEscape] != kEsc) return "no ESC before the rate index";

  // A member instead of a local, so that the name and unit strings keep their storage from line to
  // line.
  ReceiptLine& line = line_scratch_;
  decode_line(args, line);

  LineRefusal refusal = LineRefusal::none;
  // Asked first, so a refusal requested by the harness falls on the next well-formed line,
  // whatever else is wrong with it. After that the first matching reason is the one reported.
  if (settings_.take_item_refusal()) {
    refusal = LineRefusal::on_request;
  } else if (settings_.paper_out()) {
    refusal = LineRefusal::paper_out;
  } else if (line.quantity_decimals > 3) {
    refusal = LineRefusal::decimals;
  } else if (line.rate_index < 1 || line.rate_index > 5) {
    // Must come before the rate check below, which uses the index to read tax_rates_. Index 5, the
    // exempt rate, has no entry there and skips that check.
    refusal = LineRefusal::rate_index;
  } else if (line.rate_index <= 4 && tax_rates_[line.rate_index - 1u] == kRateNotInUse) {
    refusal = LineRefusal::rate_not_in_use;
  } else if (line.quantity_digits <= 0) {
    refusal = LineRefusal::quantity;
  }
  const std::array<std::int64_t, 2> values{static_cast<std::int64_t>(refusal), 0};
  constexpr auto kLineDetails = static_cast<std::uint8_t>(DetailsIndex<ReceiptLine>::value);
  if (refusal != LineRefusal::none) {
    // A refused line ends the receipt: the host takes it as ended and sends no cancel.
    item_refused_ = true;
    // Noted before the receipt is ended, while the running command still describes the refused
    // line.
    note_rendered(&render_receipt_line, values, kLineDetails);
    end_receipt_cancelled();
    return std::nullopt;
  }
  item_refused_ = false;
  // Widened to 64 bits before the sign is turned, so that the lowest 32-bit value does not
  // overflow. The value is the host's own and is not computed from price and quantity: a sale of
  // 500 and a storno of 200 add up to 300.
  const std::int64_t signed_value =
      line.storno ? -static_cast<std::int64_t>(line.value) : line.value;
  receipt_.total += signed_value;
  receipt_.by_rate[line.rate_index - 1u] += signed_value;
  ++receipt_.line_count;
  printouts_.receipt_line(line);
  note_rendered(&render_receipt_line, values, kLineDetails);
  return std::nullopt;
}

VirtualPrinter::Outcome VirtualPrinter::run_discount(Args args) {
  // Journalled before the check because the renderer writes the refusal itself. A percentage above
  // 99 is accepted as a command, but the earlier discount stays in force.
  note_rendered(&render_discount);
  if (args[0] > 99) return std::nullopt;
  // A later discount replaces the earlier one; the two are not added together.
  receipt_.discount_percent = args[0];
  return std::nullopt;
}

VirtualPrinter::Outcome VirtualPrinter::run_text_line(Args args) {
  if (args.empty()) {
    note("text line: empty");
    return std::nullopt;
  }
  const auto kind = static_cast<char>(args[0]);
  note_rendered(&render_text_line);
  // A host that retries a close sends its lines again: one of each known kind is kept.
  auto& lines = receipt_.text_lines;
  std::size_t at = 0;
  while (at < lines.size() && !(lines[at].kind == kind && text_line_kind(kind) != "text")) ++at;
  // A known kind already present is overwritten where it stands, so lines "0", "1" and "0" again
  // leave two. A line of an unknown kind does not match an earlier one and is added each time.
  if (at == lines.size()) lines.push_back({});
  lines[at].assign(kind, args.subspan(1));
  return std::nullopt;
}

VirtualPrinter::Outcome VirtualPrinter::run_close(Args) {
  // Closed now; its facts stay in place until the next receipt opens.
  const Receipt& receipt = receipt_;
  receipt_open_ = false;
  const std::int64_t total = discounted_total(receipt);
  // Taken as the difference, not rounded separately, so total and discount add up to the
  // undiscounted sum: 1999 - 1799 = 200.
  const std::int64_t discount = receipt.total - total;
  // The number has 16 bits, so 65535 is followed by 0. It is raised before printing, so the
  // receipt carries its own number.
  last_transaction_ = static_cast<std::uint16_t>(last_transaction_ + 1u);
  ++shift_.receipts;
  for (std::size_t rate = 0; rate < shift_.by_rate.size(); ++rate) {
    shift_.by_rate[rate] += receipt.by_rate[rate];
  }
  shift_.discounts += discount;
  shift_.total += total;
  item_refused_ = false;
  printouts_.receipt_end(receipt, discount, total, last_transaction_, clock_time());
  start_print(PrintJob::receipt);
  note_rendered(&render_close, {total, last_transaction_});
  return std::nullopt;
}

void VirtualPrinter::end_receipt_cancelled() {
  receipt_open_ = false;
  // A transaction still pending ends together with the receipt, and the two count as one
  // cancellation.
  transaction_pending_ = false;
  ++shift_.cancelled;
  printouts_.receipt_cancelled();
}

VirtualPrinter::Outcome VirtualPrinter::run_cancel(Args) {
  // The command has no refusal check, so a host can send it in any state, and it clears the
  // refused-item flag even with nothing open.
  item_refused_ = false;
  if (receipt_open_) {
    // Read before end_receipt_cancelled clears the flag.
    const bool also_pending = transaction_pending_;
    end_receipt_cancelled();
    note(std::string("receipt cancel") + (also_pending ? "; pending transaction ended" : ""));
    return std::nullopt;
  }
  if (transaction_pending_) {
    // A voided transaction counts with the cancelled receipts of the shift.
    transaction_pending_ = false;
    ++shift_.cancelled;
    printouts_.transaction_cancelled();
    note("receipt cancel: pending transaction ended");
    return std::nullopt;
  }
  note("receipt cancel: nothing open");
  return std::nullopt;
}

VirtualPrinter::Outcome VirtualPrinter::run_shift_end(Args) {
  // The report must be printed before the next line sets the totals back to zero. The transaction
  // number is not reset and runs on into the next shift.
  printouts_.shift_report(clock_time(), shift_, tax_rates_, last_transaction_);
  shift_ = ShiftTotals{};
  shift_pending_ = false;
  ++shift_reports_;
  start_print(PrintJob::report);
  note("shift end: daily report " + std::to_string(shift_reports_));
  return std::nullopt;
}

VirtualPrinter::Outcome VirtualPrinter::run_state_report(Args) {
  // Reads the shift without ending it: totals, pending flag and report count stay as they are.
  printouts_.state_report(clock_time(), shift_, tax_rates_, last_transaction_, shift_reports_);
  start_print(PrintJob::report);
  note("state report");
  return std::nullopt;
}

VirtualPrinter::Outcome VirtualPrinter::run_cashier_report(Args) {
  printouts_.cashier_report(clock_time(), shift_, operator_number_, position_number_);
  start_print(PrintJob::report);
  note("cashier report");
  return std::nullopt;
}

VirtualPrinter::Outcome VirtualPrinter::run_period_report(Args args) {
  for (std::uint8_t digit : args) {
    if (digit > 9) return "date digits not 0 to 9: " + hex_bytes(args);
  }
  // The twelve bytes are digit values, six for each date: 2 5 0 1 3 1 gives "25-01-31". The first
  // date starts at 0 and the second at 6.
  auto date = [&](std::size_t at) {
    return std::to_string(args[at]) + std::to_string(args[at + 1]) + "-" +
           std::to_string(args[at + 2]) + std::to_string(args[at + 3]) + "-" +
           std::to_string(args[at + 4]) + std::to_string(args[at + 5]);
  };
  const bool detailed = *code_ == '(';
  printouts_.period_report(clock_time(), detailed, date(0), date(6), shift_reports_);
  start_print(PrintJob::report);
  note(std::string(detailed ? "detailed" : "summary") + " period report " + date(0) + " to " +
       date(6));
  return std::nullopt;
}

VirtualPrinter::Outcome VirtualPrinter::run_document(Args args) {
  // decode_document takes these two bytes without asking, so shorter arguments must stop here.
  if (args.size() < 2) return "no form code";
  TemplateDocument document = decode_document(args);

  std::string text = "document " + quoted(document.code);
  for (std::size_t i = 0; i < document.fields.size(); ++i) {
    text +=
        (i == 0 ? ": " : ", ") + document.fields[i].code + " " + quoted(document.fields[i].text);
  }
  // An unknown form is still an accepted command, but it takes no printing time and is not added
  // to documents_.
  if (!printouts_.document(clock_time(), document)) {
    note(text + "; unknown form, not printed", document);
    return std::nullopt;
  }
  start_print(PrintJob::slip);
  // Has to come before the move below, which empties the document.
  note(text, document);
  documents_.push_back(std::move(document));
  return std::nullopt;
}

VirtualPrinter::Outcome VirtualPrinter::run_goods_batch(Args) {
  // Opening again throws the unfinished names away. The table in use is not touched until the end
  // of the document replaces it.
  if (goods_batch_) {
    note("goods batch open again; " + std::to_string(goods_batch_->size()) +
         " names of the unfinished batch forgotten");
  } else {
    note("goods batch open");
  }
  goods_batch_.emplace();
  return std::nullopt;
}

VirtualPrinter::Outcome VirtualPrinter::run_goods_record(Args args) {
  // Checked first because an ESC starts a command, so one among these bytes shows that this is not
  // a whole record.
  if (std::find(args.begin(), args.end(), kEsc) != args.end()) return "an ESC inside the name";
  GoodsName goods{args[goods_record::kRateIndex],
                  text_of(args.subspan(goods_record::kName, goods_record::kNameSize))};
  // A batch must be open here, as goods_batch_ is used without a check. The number shown is the
  // place the name would take, so the first one is 1.
  const std::string text = "goods name " + std::to_string(goods_batch_->size() + 1) + ": rate " +
                           rate_letter(goods.rate_index) + " " + quoted(goods.name);
  // With 400 names held, the next is journalled as number 401 and refused, yet the command counts
  // as carried out and the batch stays open.
  if (goods_batch_->size() >= kGoodsTableSize) {
    note(text + "; refused: the goods table holds " + std::to_string(kGoodsTableSize) + " names",
         goods);
    return std::nullopt;
  }
  note(text, goods);
  goods_batch_->push_back(std::move(goods));
  return std::nullopt;
}

VirtualPrinter::Outcome VirtualPrinter::run_display(Args args) {
  static_cast<void>(args);
  note_rendered(&render_display);
  return std::nullopt;
}

VirtualPrinter::Outcome VirtualPrinter::run_drawer(Args) {
  // 'W', 'X' and 'Y' follow 'V', which gives drawers 1, 2 and 3. Opening one clears its "closed"
  // bit in status byte 3.
  const int drawer = *code_ - 'V';
  settings_.set_drawer_closed(drawer, false);
  note("drawer " + std::to_string(drawer) + " open");
  return std::nullopt;
}

}  // namespace fpdrv::printer
