#include "printer/virtual_printer.h"

#include <algorithm>
#include <cstdio>

namespace fpdrv::printer {

namespace {

constexpr std::uint8_t kLf = 0x0A;

// How a command's arguments end.
enum class Framing : std::uint8_t {
  none,       // no arguments
  count,      // a fixed number of bytes
  total,      // ESC 0x07: a 4-byte total inside a receipt opened without a number, else none
  line_feed,  // text up to LF
  display,    // bytes up to ESC "S"
  document,   // a form code and field lines up to ESC "Q"
};

constexpr std::size_t kLineRecordSize = 49;
constexpr std::size_t kGoodsRecordSize = 29;
constexpr std::size_t kMaxTextLine = 256;
constexpr std::size_t kMaxTerminated = 4096;
constexpr std::size_t kGoodsTableSize = 400;
constexpr std::uint8_t kStornoKind = '-';
constexpr std::uint8_t kSaleKind = ' ';

bool is_terminated(Framing framing) {
  return framing == Framing::line_feed || framing == Framing::display ||
         framing == Framing::document;
}

std::int32_t le32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  const std::uint32_t value = static_cast<std::uint32_t>(bytes[offset]) |
                              static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
                              static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
                              static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
  return static_cast<std::int32_t>(value);  // two's complement, as sent
}

std::string text_of(std::span<const std::uint8_t> bytes) {
  return std::string(bytes.begin(), bytes.end());
}

std::string two_digits(int value) {
  std::array<char, 8> buffer{};
  std::snprintf(buffer.data(), buffer.size(), "%02d", value);
  return buffer.data();
}

std::string rate_letter(int rate_index) {
  if (rate_index >= 1 && rate_index <= 5)
    return std::string(1, static_cast<char>('@' + rate_index));
  return std::to_string(rate_index);
}

// Rounds numerator / 100 half away from zero.
std::int64_t hundredth_rounded(std::int64_t numerator) {
  return numerator >= 0 ? (numerator + 50) / 100 : -((-numerator + 50) / 100);
}

// The total after the discount, rounded as the host rounds it: the total times
// (100 - percent), in hundredths.
std::int64_t discounted_total(const Receipt& receipt) {
  return hundredth_rounded(receipt.total * (100 - receipt.discount_percent));
}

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

struct FormDescription {
  std::string_view code;
  std::string_view title;
};

// Titles of the printer's built-in forms.
constexpr FormDescription kForms[] = {
    {"20",
     "POKWITOWANIE WP\x9D"
     "ATY"},
    {"30",
     "POKWITOWANIE WYP\x9D"
     "ATY"},
    {"40",
     "KWIT ZAM\xE0"
     "WIENIA"},
    {"50", "KWIT ZWROTU"},
};

// What the pay-in and pay-out forms print before each field.
std::string_view slip_field_label(std::string_view form, std::string_view field) {
  if (field == "10") return "NUMER";
  if (field == "20")
    return form == "20" ? "WP\x9D"
                          "ACAJ\xA4"
                          "CY"
                        : "WYP\x9D"
                          "ACAJ\xA4"
                          "CY";
  if (field == "30") return "TYTU\x9D";
  if (field == "40") return "KWOTA";
  return {};
}

}  // namespace

struct VirtualPrinter::CommandEntry {
  std::uint8_t code;  // 0 for the goods record, which has no ESC prefix
  std::string_view name;
  Framing framing;
  std::uint8_t count;
  Refusal (VirtualPrinter::*refusal)() const;
  Outcome (VirtualPrinter::*run)(Args);
};

const VirtualPrinter::CommandEntry* VirtualPrinter::find_command(std::uint8_t code) {
  using P = VirtualPrinter;
  static const CommandEntry kCommands[] = {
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
      {0x06, "receipt line", Framing::count, kLineRecordSize, &P::refuse_without_receipt,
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
  for (const CommandEntry& entry : kCommands) {
    if (entry.code == code) return &entry;
  }
  return nullptr;
}

std::optional<std::string_view> VirtualPrinter::command_name(std::uint8_t code) {
  const CommandEntry* entry = find_command(code);
  if (entry == nullptr) return std::nullopt;
  return entry->name;
}

const VirtualPrinter::CommandEntry& VirtualPrinter::goods_record_entry() {
  static const CommandEntry kGoodsRecord{0,
                                         "goods record",
                                         Framing::count,
                                         kGoodsRecordSize,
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
  return "";
}

VirtualPrinter::VirtualPrinter(emu::VirtualClock& clock, emu::LinePort& port)
    : clock_(clock), port_(port) {
  conditions_[static_cast<std::size_t>(Condition::initialised)] = true;
  conditions_[static_cast<std::size_t>(Condition::service_initialised)] = true;
  print_time_[static_cast<std::size_t>(PrintJob::reset)] = 200 * emu::kMillisecond;
  print_time_[static_cast<std::size_t>(PrintJob::receipt)] = 1500 * emu::kMillisecond;
  print_time_[static_cast<std::size_t>(PrintJob::report)] = 3000 * emu::kMillisecond;
  print_time_[static_cast<std::size_t>(PrintJob::slip)] = 2000 * emu::kMillisecond;
  print_time_[static_cast<std::size_t>(PrintJob::goods_batch)] = 1000 * emu::kMillisecond;
  clock_base_seconds_ = to_seconds(DateTime{});
  clock_base_time_ = clock_.now();
  port_.set_format(format_);
  port_.set_cts(true);
  port_.set_dsr(true);
}

VirtualPrinter::~VirtualPrinter() {
  if (timer_) clock_.cancel(*timer_);
  if (outbox_event_) clock_.cancel(*outbox_event_);
}

// ---------------------------------------------------------------------------------------
// Receiving

void VirtualPrinter::on_byte(std::uint8_t byte) {
  if (silent_) {
    journal_.add_dropped(clock_.now(), byte, "while silent");
    return;
  }
  take_byte(byte);
  arm_timeout();
}

void VirtualPrinter::on_framing_error() {
  const emu::Nanos now = clock_.now();
  if (silent_) {
    journal_.add_dropped(now, std::nullopt, "while silent");
    return;
  }
  constexpr std::string_view kUnreadable = "unreadable (framing error)";
  last_byte_at_ = now;
  switch (stage_) {
    case Stage::idle:
      journal_.add_dropped(now, std::nullopt, kUnreadable);
      break;
    case Stage::escape:
      to_idle();
      journal_.add_dropped(now, kEsc, kUnreadable);
      journal_.add_dropped(now, std::nullopt, kUnreadable);
      break;
    case Stage::refused:
      to_idle();
      journal_.add_dropped(now, std::nullopt, kUnreadable);
      break;
    case Stage::arguments:
      if (escape_in_arguments_) {
        abandon("ESC followed by an unreadable byte (framing error)", false);
        break;
      }
      damaged_ = true;
      // A counted record keeps its length: the unreadable byte takes its place.
      if (command_->framing == Framing::count || command_->framing == Framing::total) {
        args_.push_back(0);
        if (args_.size() >= expected_) complete();
      }
      break;
  }
  arm_timeout();
}

void VirtualPrinter::on_modem_control(bool /*dtr*/, bool /*rts*/) {}

void VirtualPrinter::take_byte(std::uint8_t byte) {
  last_byte_at_ = clock_.now();
  switch (stage_) {
    case Stage::idle:
      take_at_idle(byte);
      return;
    case Stage::escape:
      dispatch(byte);
      return;
    case Stage::refused:
      // Bytes that come before the NAK could have reached the host belong to the refused
      // command; anything later is new.
      if (clock_.now() < refusal_ends_at_) {
        begin_arguments(*command_, refused_argument_count_, true);
        take_argument(byte);
      } else {
        to_idle();
        take_at_idle(byte);
      }
      return;
    case Stage::arguments:
      take_argument(byte);
      return;
  }
}

void VirtualPrinter::take_at_idle(std::uint8_t byte) {
  if (byte == kEsc) {
    stage_ = Stage::escape;
    return;
  }
  // Inside a goods batch a record starts with its rate index, 1 to 5.
  if (goods_batch_ && byte >= 1 && byte <= 5) {
    code_ = 0;
    begin_arguments(goods_record_entry(), kGoodsRecordSize, false);
    args_.push_back(byte);
    return;
  }
  journal_.add_dropped(clock_.now(), byte,
                       goods_batch_ ? "outside a command or goods record" : "outside a command");
}

std::size_t VirtualPrinter::argument_count(const CommandEntry& entry) const {
  switch (entry.framing) {
    case Framing::count:
      return entry.count;
    case Framing::total:
      return receipt_ && !receipt_->number ? entry.count : 0;
    default:
      return 0;
  }
}

void VirtualPrinter::dispatch(std::uint8_t code) {
  code_ = code;
  const CommandEntry* command = find_command(code);
  Refusal refusal = Refusal::none;
  if (nak_[code]) {
    refusal = Refusal::injected;
  } else if (command == nullptr) {
    refusal = Refusal::unknown;
  } else if (command->refusal != nullptr) {
    refusal = (this->*command->refusal)();
  }

  if (refusal != Refusal::none) {
    answer({kNak});
    refusal_ends_at_ = line_free_at_;
    if (code == 0x06) item_refused_ = true;  // the host writes lines without reading the answer
    JournalEntry entry;
    entry.at = clock_.now();
    entry.kind = JournalKind::refused;
    entry.command = code;
    entry.text = "NAK " + command_label(code) + (command ? " " + std::string(command->name) : "") +
                 " (" + std::string(refusal_text(refusal)) + ")";
    journal_.add(std::move(entry));
    const std::size_t count = command ? argument_count(*command) : 0;
    if (command && (count > 0 || is_terminated(command->framing))) {
      stage_ = Stage::refused;
      command_ = command;
      refused_argument_count_ = count;
    } else {
      to_idle();
    }
    return;
  }

  command_ = command;
  const std::size_t count = argument_count(*command);
  if (count == 0 && !is_terminated(command->framing)) {
    to_idle();
    reply_.assign(1, kAck);
    running_args_.clear();
    (void)(this->*command->run)({});
    if (reply_shortfall_ > 0 && reply_.size() > 1) {
      const std::size_t withheld = std::min(reply_shortfall_, reply_.size() - 1);
      reply_.resize(reply_.size() - withheld);
      reply_shortfall_ = 0;
      note("reply cut short: " + std::to_string(withheld) + " bytes withheld");
    }
    answer(std::move(reply_));
    reply_.clear();
    return;
  }
  answer({kAck});
  begin_arguments(*command, count, false);
}

void VirtualPrinter::begin_arguments(const CommandEntry& entry, std::size_t count, bool skipping) {
  stage_ = Stage::arguments;
  command_ = &entry;
  expected_ = count;
  args_.clear();
  skipping_ = skipping;
  damaged_ = false;
  escape_in_arguments_ = false;
}

void VirtualPrinter::take_argument(std::uint8_t byte) {
  switch (command_->framing) {
    case Framing::none:
    case Framing::count:
    case Framing::total:
      args_.push_back(byte);
      if (args_.size() >= expected_) complete();
      return;
    case Framing::line_feed:
      if (byte == kEsc) {
        abandon("interrupted by ESC after " + std::to_string(args_.size()) + " bytes", false);
        stage_ = Stage::escape;
        return;
      }
      if (byte == kLf) {
        complete();
        return;
      }
      args_.push_back(byte);
      if (args_.size() > kMaxTextLine)
        abandon("no LF within " + std::to_string(kMaxTextLine) + " bytes", false);
      return;
    case Framing::display:
    case Framing::document: {
      const bool display = command_->framing == Framing::display;
      const std::uint8_t terminator = display ? 'S' : 'Q';
      if (escape_in_arguments_) {
        escape_in_arguments_ = false;
        if (byte == terminator) {
          complete();
          return;
        }
        abandon(std::string("not ended by ESC \"") + static_cast<char>(terminator) + "\"", false);
        dispatch(byte);  // that ESC began the next command
        return;
      }
      if (byte == kEsc) {
        escape_in_arguments_ = true;
        return;
      }
      args_.push_back(byte);
      if (display && !skipping_ && !damaged_) display_.feed(byte);
      if (args_.size() > kMaxTerminated) {
        abandon("no end within " + std::to_string(kMaxTerminated) + " bytes", false);
      }
      return;
    }
  }
}

void VirtualPrinter::complete() {
  const CommandEntry& command = *command_;
  std::vector<std::uint8_t> args = std::move(args_);
  const bool skipping = skipping_;
  const bool damaged = damaged_;
  to_idle();
  if (skipping) {
    JournalEntry entry;
    entry.at = clock_.now();
    entry.kind = JournalKind::dropped;
    if (command.code != 0) entry.command = command.code;
    entry.arguments = args;
    entry.details = DroppedBytes{args.size(), "arguments of a refused command", hex_bytes(args)};
    entry.text = "skipped " + std::to_string(args.size()) + " argument bytes of the refused " +
                 command_label(code_) + " " + std::string(command.name);
    journal_.add(std::move(entry));
    return;
  }
  if (damaged) {
    args_ = std::move(args);
    command_ = &command;
    note_dropped_command("a byte could not be read (framing error)");
    args_.clear();
    return;
  }
  running_args_ = args;
  Outcome unusable = (this->*command.run)(args);
  if (unusable) {
    args_ = std::move(args);
    command_ = &command;
    abandon(*unusable, true);
  }
}

void VirtualPrinter::abandon(const std::string& reason, bool look_for_escape) {
  note_dropped_command(reason);
  std::vector<std::uint8_t> bytes = std::move(args_);
  to_idle();
  if (look_for_escape) replay_from_escape(bytes);
}

void VirtualPrinter::replay_from_escape(const std::vector<std::uint8_t>& bytes) {
  auto escape = std::find(bytes.begin(), bytes.end(), kEsc);
  for (auto it = escape; it != bytes.end(); ++it) take_byte(*it);
}

void VirtualPrinter::to_idle() {
  stage_ = Stage::idle;
  args_.clear();
  expected_ = 0;
  skipping_ = false;
  damaged_ = false;
  escape_in_arguments_ = false;
  if (timer_) {
    clock_.cancel(*timer_);
    timer_.reset();
  }
}

emu::Nanos VirtualPrinter::timeout_deadline() const {
  const bool waiting_for_total = stage_ == Stage::arguments &&
                                 command_->framing == Framing::total && args_.empty() && !skipping_;
  return last_byte_at_ + (waiting_for_total ? kTotalAmountWait : kArgumentTimeout);
}

void VirtualPrinter::arm_timeout() {
  if (stage_ != Stage::escape && stage_ != Stage::arguments) {
    if (timer_) {
      clock_.cancel(*timer_);
      timer_.reset();
    }
    return;
  }
  const emu::Nanos deadline = timeout_deadline();
  if (timer_ && timer_due_ <= deadline) return;  // it fires first and looks again
  if (timer_) clock_.cancel(*timer_);
  timer_due_ = deadline;
  timer_ = clock_.schedule_at(deadline, [this] {
    timer_.reset();
    on_timeout();
  });
}

void VirtualPrinter::on_timeout() {
  if (stage_ != Stage::escape && stage_ != Stage::arguments) return;
  if (clock_.now() >= timeout_deadline()) expire();
  arm_timeout();
}

void VirtualPrinter::expire() {
  if (stage_ == Stage::escape) {
    to_idle();
    journal_.add_dropped(clock_.now(), kEsc, "without a command byte (time-out)");
    return;
  }
  if (command_->framing == Framing::total && args_.empty() && !skipping_) {
    complete();  // ESC 0x07 without a total
    return;
  }
  if (skipping_) {
    complete();  // journals what was skipped
    return;
  }
  std::string reason = "cut short after " + std::to_string(args_.size());
  if (command_->framing == Framing::count || command_->framing == Framing::total) {
    reason += " of " + std::to_string(expected_);
  }
  reason += " argument bytes (time-out)";
  abandon(reason, true);
}

void VirtualPrinter::note_dropped_command(const std::string& reason) {
  JournalEntry entry;
  entry.at = clock_.now();
  entry.kind = JournalKind::dropped;
  const bool goods = command_->code == 0;
  if (!goods) entry.command = code_;
  entry.arguments = args_;
  entry.details = DroppedBytes{args_.size() + (goods ? 0 : 2), reason, hex_bytes(args_)};
  entry.text = "dropped " + (goods ? std::string() : command_label(code_) + " ") +
               std::string(command_->name) + ": " + reason;
  journal_.add(std::move(entry));
}

void VirtualPrinter::note(std::string text, JournalDetails details) {
  JournalEntry entry;
  entry.at = clock_.now();
  const bool goods = command_ != nullptr && command_->code == 0;
  entry.kind = goods ? JournalKind::goods_name : JournalKind::command;
  if (!goods) entry.command = code_;
  entry.arguments = running_args_;
  entry.details = std::move(details);
  entry.text = goods ? std::move(text) : command_label(code_) + " " + text;
  journal_.add(std::move(entry));
}

// ---------------------------------------------------------------------------------------
// Sending

void VirtualPrinter::answer(std::vector<std::uint8_t> bytes) {
  const emu::Nanos due = clock_.now() + kAnswerLatency;
  const emu::Nanos start = std::max(due, line_free_at_);
  line_free_at_ = start + static_cast<emu::Nanos>(bytes.size()) * format_.byte_time();
  outbox_.push_back({due, std::move(bytes)});
  if (!outbox_event_) {
    outbox_event_ = clock_.schedule_at(outbox_.front().due, [this] { flush_outbox(); });
  }
}

void VirtualPrinter::flush_outbox() {
  outbox_event_.reset();
  const emu::Nanos now = clock_.now();
  std::size_t sent = 0;
  while (sent < outbox_.size() && outbox_[sent].due <= now) {
    for (std::uint8_t byte : outbox_[sent].bytes) {
      if (garble_left_ > 0) {
        byte ^= 0xFF;
        --garble_left_;
      }
      port_.send(byte);
    }
    ++sent;
  }
  outbox_.erase(outbox_.begin(), outbox_.begin() + static_cast<std::ptrdiff_t>(sent));
  if (!outbox_.empty()) {
    outbox_event_ = clock_.schedule_at(outbox_.front().due, [this] { flush_outbox(); });
  }
}

// ---------------------------------------------------------------------------------------
// Fault injection and settings

bool VirtualPrinter::force_status(int byte_number, std::uint8_t value) {
  if (byte_number < 0 || byte_number > 3) return false;
  forced_status_[static_cast<std::size_t>(byte_number)] = value;
  return true;
}

bool VirtualPrinter::release_status(int byte_number) {
  if (byte_number < 0 || byte_number > 3) return false;
  forced_status_[static_cast<std::size_t>(byte_number)].reset();
  return true;
}

void VirtualPrinter::set_nak(std::uint8_t command, bool refuse) {
  nak_[command] = refuse;
}

void VirtualPrinter::set_silent(bool silent) {
  if (silent && !silent_) {
    // Switched off: what was being received and what was about to be sent is lost.
    if (stage_ == Stage::arguments) {
      abandon("printer went silent", false);
    } else {
      to_idle();
    }
    outbox_.clear();
    if (outbox_event_) {
      clock_.cancel(*outbox_event_);
      outbox_event_.reset();
    }
  }
  silent_ = silent;
}

void VirtualPrinter::set_cts(bool high) {
  cts_high_ = high;
  port_.set_cts(high);
}

void VirtualPrinter::refuse_next_item() {
  refuse_next_item_ = true;
}

void VirtualPrinter::set_paper_out(bool out) {
  paper_out_ = out;
}

bool VirtualPrinter::set_drawer_closed(int drawer, bool closed) {
  if (drawer < 1 || drawer > 3) return false;
  drawer_closed_[static_cast<std::size_t>(drawer - 1)] = closed;
  return true;
}

bool VirtualPrinter::drawer_closed(int drawer) const {
  return drawer >= 1 && drawer <= 3 && drawer_closed_[static_cast<std::size_t>(drawer - 1)];
}

void VirtualPrinter::set_pending_at_startup(Pending pending) {
  (pending == Pending::transaction ? pending_transaction_armed_ : pending_shift_armed_) = true;
}

void VirtualPrinter::set_transaction_pending(bool pending) {
  transaction_pending_ = pending;
}

void VirtualPrinter::set_shift_pending(bool pending) {
  shift_pending_ = pending;
}

void VirtualPrinter::set_print_time(PrintJob job, emu::Nanos time) {
  print_time_[static_cast<std::size_t>(job)] = std::max<emu::Nanos>(time, 0);
}

void VirtualPrinter::set_print_time_all(emu::Nanos time) {
  print_time_.fill(std::max<emu::Nanos>(time, 0));
}

void VirtualPrinter::garble_next(std::size_t byte_count) {
  garble_left_ = byte_count;
}

void VirtualPrinter::shorten_next_reply(std::size_t missing) {
  reply_shortfall_ = missing;
}

void VirtualPrinter::set_tax_rates(const TaxRates& rates) {
  tax_rates_ = rates;
}

void VirtualPrinter::set_last_transaction(std::uint16_t number) {
  last_transaction_ = number;
}

void VirtualPrinter::set_display_kind(DisplayKind kind) {
  display_.set_kind(kind);
}

bool VirtualPrinter::set_clock(const DateTime& time) {
  if (!is_valid(time)) return false;
  clock_base_seconds_ = to_seconds(time);
  clock_base_time_ = clock_.now();
  return true;
}

void VirtualPrinter::set_condition(Condition condition, bool on) {
  conditions_[static_cast<std::size_t>(condition)] = on;
}

bool VirtualPrinter::set_version(int version) {
  if (version < 0 || version > 15) return false;
  version_ = version;
  return true;
}

void VirtualPrinter::set_line_format(const emu::LineFormat& format) {
  format_ = format;
  port_.set_format(format);
}

// ---------------------------------------------------------------------------------------
// State

std::uint8_t VirtualPrinter::status_byte(int byte_number) const {
  if (byte_number < 0 || byte_number > 3) return 0;
  if (const auto& forced = forced_status_[static_cast<std::size_t>(byte_number)]) return *forced;
  auto bit = [](bool on, int position) { return static_cast<unsigned>(on) << position; };
  auto condition = [this](Condition c) { return conditions_[static_cast<std::size_t>(c)]; };
  unsigned value = 0;
  switch (byte_number) {
    case 0:
      value = bit(condition(Condition::initialised), 0) |
              bit(condition(Condition::service_initialised), 1) |
              bit(condition(Condition::service_block_a), 2) |
              bit(condition(Condition::flag_0_3), 3) | static_cast<unsigned>(version_) << 4;
      break;
    case 1:
      value = bit(condition(Condition::service_block_b), 0) |
              bit(receipt_open() || transaction_pending_, 1) | bit(shift_pending_, 3) |
              bit(condition(Condition::service_block_c), 4) |
              bit(condition(Condition::display_fault), 6) |
              bit(condition(Condition::printer_fault), 7);
      break;
    case 2:
      value = bit(busy(), 0) | bit(paper_out_, 1) | bit(condition(Condition::hardware_fault), 2) |
              bit(condition(Condition::low_battery), 3) | bit(item_refused_, 4) |
              bit(condition(Condition::paper_out_b), 6) |
              bit(condition(Condition::printer_fault_b), 7);
      break;
    default: {
      const DisplayKind kind = display_.kind();
      value = bit(kind == DisplayKind::nine, 0) | bit(kind == DisplayKind::two_by_twenty, 1) |
              bit(kind == DisplayKind::nine_plus, 2) | bit(drawer_closed_[0], 3) |
              bit(drawer_closed_[1], 4) | bit(drawer_closed_[2], 5);
      break;
    }
  }
  return static_cast<std::uint8_t>(value);
}

std::int64_t VirtualPrinter::clock_seconds() const {
  return clock_base_seconds_ + (clock_.now() - clock_base_time_) / emu::kSecond;
}

DateTime VirtualPrinter::clock_time() const {
  return from_seconds(clock_seconds());
}

void VirtualPrinter::start_print(PrintJob job) {
  busy_until_ = std::max(busy_until_, clock_.now()) + print_time_[static_cast<std::size_t>(job)];
}

VirtualPrinter::Refusal VirtualPrinter::refuse_without_receipt() const {
  return receipt_open() ? Refusal::none : Refusal::no_receipt;
}

VirtualPrinter::Refusal VirtualPrinter::refuse_opening() const {
  if (receipt_open()) return Refusal::receipt_open;
  if (paper_out_) return Refusal::paper_out;
  if (shift_pending_) return Refusal::shift_pending;
  if (transaction_pending_) return Refusal::transaction_pending;
  return Refusal::none;
}

VirtualPrinter::Refusal VirtualPrinter::refuse_in_receipt() const {
  return receipt_open() ? Refusal::receipt_open : Refusal::none;
}

VirtualPrinter::Refusal VirtualPrinter::refuse_printing() const {
  if (receipt_open()) return Refusal::receipt_open;
  if (paper_out_) return Refusal::paper_out;
  return Refusal::none;
}

VirtualPrinter::Refusal VirtualPrinter::refuse_goods_batch() const {
  return receipt_open() ? Refusal::receipt_open : Refusal::none;
}

// ---------------------------------------------------------------------------------------
// Commands

VirtualPrinter::Outcome VirtualPrinter::run_status(Args) {
  const int byte_number = code_ == '[' ? 0 : code_ - 'S';
  const std::uint8_t value = status_byte(byte_number);
  reply_.push_back(value);
  std::array<char, 8> hex{};
  std::snprintf(hex.data(), hex.size(), "0x%02X", value);
  note("status " + std::to_string(byte_number) + " -> " + hex.data());
  return std::nullopt;
}

VirtualPrinter::Outcome VirtualPrinter::run_clock_read(Args) {
  const DateTime now = clock_time();
  const int fields[5] = {now.year % 100, now.month, now.day, now.hour, now.minute};
  for (int field : fields) {
    reply_.push_back(static_cast<std::uint8_t>(field / 10));
    reply_.push_back(static_cast<std::uint8_t>(field % 10));
  }
  note("clock -> " + two_digits(fields[0]) + "-" + two_digits(fields[1]) + "-" +
       two_digits(fields[2]) + " " + two_digits(fields[3]) + ":" + two_digits(fields[4]));
  return std::nullopt;
}

VirtualPrinter::Outcome VirtualPrinter::run_clock_change(Args args) {
  const std::uint8_t direction = args[0];
  if (direction > 1 || args[1] > 9 || args[2] > 9) {
    return "not a clock change: " + hex_bytes(args);
  }
  const int minutes = args[1] * 10 + args[2];
  clock_base_seconds_ += (direction == 1 ? 60 : -60) * static_cast<std::int64_t>(minutes);
  note(std::string("clock change ") + (direction == 1 ? "+" : "-") + std::to_string(minutes) +
       " min -> " + clock_text());
  return std::nullopt;
}

VirtualPrinter::Outcome VirtualPrinter::run_last_transaction(Args) {
  reply_.push_back(static_cast<std::uint8_t>(last_transaction_ & 0xFF));
  reply_.push_back(static_cast<std::uint8_t>(last_transaction_ >> 8));
  note("last transaction -> " + std::to_string(last_transaction_));
  return std::nullopt;
}

VirtualPrinter::Outcome VirtualPrinter::run_tax_rates(Args) {
  std::string text = "tax rates ->";
  for (std::uint8_t rate : tax_rates_) {
    reply_.push_back(rate);
    text += ' ';
    text += rate == kRateNotInUse ? std::string("--") : std::to_string(rate);
  }
  note(text);
  return std::nullopt;
}

VirtualPrinter::Outcome VirtualPrinter::run_position(Args args) {
  for (std::uint8_t digit : args) {
    if (digit < '0' || digit > '9') return "not four digits: " + quoted(args);
  }
  position_number_ = (args[0] - '0') * 10 + (args[1] - '0');
  operator_number_ = (args[2] - '0') * 10 + (args[3] - '0');
  note("position " + two_digits(position_number_) + ", operator " + two_digits(operator_number_));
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
  std::string text = "reset";
  item_refused_ = false;
  if (pending_transaction_armed_) {
    pending_transaction_armed_ = false;
    transaction_pending_ = true;
    text += "; a transaction is pending";
  }
  if (pending_shift_armed_) {
    pending_shift_armed_ = false;
    shift_pending_ = true;
    text += "; the shift must be closed";
  }
  start_print(PrintJob::reset);
  note(text);
  return std::nullopt;
}

VirtualPrinter::Outcome VirtualPrinter::run_end_of_document(Args) {
  if (!goods_batch_) {
    note("end of document: nothing open");
    return std::nullopt;
  }
  goods_table_ = std::move(*goods_batch_);
  goods_batch_.reset();
  print_header("ZAPROGRAMOWANE TOWARY");
  roll_.rule('-');
  for (std::size_t i = 0; i < goods_table_.size(); ++i) {
    std::string number = std::to_string(i + 1);
    if (number.size() < 3) number.insert(0, 3 - number.size(), ' ');
    roll_.line(number + " " + rate_letter(goods_table_[i].rate_index) + " " +
               std::string(trim_right(goods_table_[i].name)));
  }
  roll_.pair(
      "TOWAR\xE0"
      "W",
      std::to_string(goods_table_.size()));
  roll_.rule('=');
  start_print(PrintJob::goods_batch);
  note("end of document: goods batch of " + std::to_string(goods_table_.size()) + " names");
  return std::nullopt;
}

VirtualPrinter::Outcome VirtualPrinter::run_receipt_total(Args args) {
  if (!receipt_) {
    note("receipt total: no receipt open");
    return std::nullopt;
  }
  if (args.empty()) {
    note(receipt_->number ? "receipt total" : "receipt total: no amount");
    return std::nullopt;
  }
  const std::int32_t declared = le32(args, 0);
  receipt_->declared_total = declared;
  const std::int64_t own = discounted_total(*receipt_);
  std::string text = "receipt total " + std::to_string(declared);
  if (own != declared) text += " (printer's total " + std::to_string(own) + ")";
  note(text);
  return std::nullopt;
}

VirtualPrinter::Outcome VirtualPrinter::run_open_numbered(Args args) {
  receipt_.emplace();
  receipt_->number = le32(args, 0);
  item_refused_ = false;
  roll_.rule('=');
  roll_.centred("PARAGON FISKALNY");
  roll_.pair(clock_text(), "nr " + std::to_string(*receipt_->number));
  roll_.rule('-');
  note("receipt open, number " + std::to_string(*receipt_->number));
  return std::nullopt;
}

VirtualPrinter::Outcome VirtualPrinter::run_open(Args) {
  receipt_.emplace();
  item_refused_ = false;
  roll_.rule('=');
  roll_.centred("PARAGON FISKALNY");
  roll_.line(clock_text());
  roll_.rule('-');
  note("receipt open");
  return std::nullopt;
}

VirtualPrinter::Outcome VirtualPrinter::run_receipt_line(Args args) {
  // The record's fixed bytes tell a line from bytes that slipped out of step.
  if (args[0] != kSaleKind && args[0] != kStornoKind) {
    return "line kind 0x" + hex_bytes(args.subspan(0, 1)) + " is neither sale nor storno";
  }
  if (args[29] != '0') return "no \"0\" before the quantity";
  if (args[43] != kEsc) return "no ESC before the rate index";

  ReceiptLine line;
  line.storno = args[0] == kStornoKind;
  line.name = text_of(args.subspan(1, 28));
  line.quantity_digits = le32(args, 30);
  line.quantity_decimals = args[34];
  line.unit = text_of(args.subspan(35, 4));
  line.unit_price = le32(args, 39);
  line.rate_index = args[44];
  line.value = le32(args, 45);

  std::string refusal;
  if (refuse_next_item_) {
    refuse_next_item_ = false;
    refusal = "refused on request";
  } else if (paper_out_) {
    refusal = "paper out";
  } else if (line.quantity_decimals > 3) {
    refusal = std::to_string(line.quantity_decimals) + " quantity decimals";
  } else if (line.rate_index < 1 || line.rate_index > 5) {
    refusal = "rate index " + std::to_string(line.rate_index) + " out of range";
  } else if (line.rate_index <= 4 && tax_rates_[line.rate_index - 1u] == kRateNotInUse) {
    refusal = "rate " + rate_letter(line.rate_index) + " not in use";
  } else if (line.quantity_digits <= 0) {
    refusal = "quantity not positive";
  }

  std::string text = std::string(line.storno ? "storno " : "sale ") + quoted(line.name) +
                     " quantity " + std::to_string(line.quantity_digits) + " (" +
                     std::to_string(line.quantity_decimals) + " decimals) unit " +
                     quoted(line.unit) + " price " + std::to_string(line.unit_price) + " rate " +
                     rate_letter(line.rate_index) + " value " + std::to_string(line.value);
  if (!refusal.empty()) {
    // A refused line ends the receipt: the host takes it as ended and sends no cancel.
    item_refused_ = true;
    note(text + "; item refused: " + refusal + "; receipt ended", line);
    end_receipt_cancelled();
    return std::nullopt;
  }
  item_refused_ = false;
  receipt_->total += line.storno ? -static_cast<std::int64_t>(line.value) : line.value;
  receipt_->lines.push_back(line);
  print_receipt_line(line);
  note(text, line);
  return std::nullopt;
}

VirtualPrinter::Outcome VirtualPrinter::run_discount(Args args) {
  if (args[0] > 99) {
    note("discount " + std::to_string(args[0]) + "% refused: above 99%");
    return std::nullopt;
  }
  receipt_->discount_percent = args[0];
  note("discount " + std::to_string(args[0]) + "%");
  return std::nullopt;
}

VirtualPrinter::Outcome VirtualPrinter::run_text_line(Args args) {
  if (args.empty()) {
    note("text line: empty");
    return std::nullopt;
  }
  ReceiptTextLine line{static_cast<char>(args[0]), text_of(args.subspan(1))};
  note("text line " + std::string(text_line_kind(line.kind)) + " " + quoted(line.text));
  receipt_->text_lines.push_back(std::move(line));
  return std::nullopt;
}

VirtualPrinter::Outcome VirtualPrinter::run_close(Args) {
  Receipt receipt = std::move(*receipt_);
  receipt_.reset();
  const std::int64_t total = discounted_total(receipt);
  const std::int64_t discount = receipt.total - total;
  last_transaction_ = static_cast<std::uint16_t>(last_transaction_ + 1u);
  ++shift_.receipts;
  for (const ReceiptLine& line : receipt.lines) {
    if (line.rate_index >= 1 && line.rate_index <= 5) {
      shift_.by_rate[line.rate_index - 1u] +=
          line.storno ? -static_cast<std::int64_t>(line.value) : line.value;
    }
  }
  shift_.discounts += discount;
  shift_.total += total;
  item_refused_ = false;
  print_receipt_end(receipt, discount, total);
  start_print(PrintJob::receipt);
  note("receipt close: total " + std::to_string(total) + ", transaction " +
       std::to_string(last_transaction_));
  return std::nullopt;
}

void VirtualPrinter::end_receipt_cancelled() {
  receipt_.reset();
  transaction_pending_ = false;
  ++shift_.cancelled;
  roll_.rule('-');
  roll_.centred("*** PARAGON ANULOWANY ***");
  roll_.rule('=');
}

VirtualPrinter::Outcome VirtualPrinter::run_cancel(Args) {
  item_refused_ = false;
  if (receipt_) {
    const bool also_pending = transaction_pending_;
    end_receipt_cancelled();
    note(std::string("receipt cancel") + (also_pending ? "; pending transaction ended" : ""));
    return std::nullopt;
  }
  if (transaction_pending_) {
    transaction_pending_ = false;
    roll_.rule('=');
    roll_.centred("*** TRANSAKCJA ANULOWANA ***");
    roll_.rule('=');
    note("receipt cancel: pending transaction ended");
    return std::nullopt;
  }
  note("receipt cancel: nothing open");
  return std::nullopt;
}

VirtualPrinter::Outcome VirtualPrinter::run_shift_end(Args) {
  print_header("RAPORT DOBOWY FISKALNY");
  roll_.rule('-');
  print_totals(shift_);
  roll_.pair("OSTATNIA TRANSAKCJA", std::to_string(last_transaction_));
  roll_.rule('=');
  shift_ = ShiftTotals{};
  shift_pending_ = false;
  ++shift_reports_;
  start_print(PrintJob::report);
  note("shift end: daily report " + std::to_string(shift_reports_));
  return std::nullopt;
}

VirtualPrinter::Outcome VirtualPrinter::run_state_report(Args) {
  print_header("RAPORT STANU");
  roll_.rule('-');
  for (int rate = 1; rate <= 4; ++rate) roll_.pair("STAWKA", rate_label(rate));
  print_totals(shift_);
  roll_.pair("OSTATNIA TRANSAKCJA", std::to_string(last_transaction_));
  roll_.pair("RAPORTY DOBOWE", std::to_string(shift_reports_));
  roll_.rule('=');
  start_print(PrintJob::report);
  note("state report");
  return std::nullopt;
}

VirtualPrinter::Outcome VirtualPrinter::run_cashier_report(Args) {
  print_header("RAPORT KASJERA");
  roll_.rule('-');
  roll_.pair("KASJER", two_digits(operator_number_));
  roll_.pair("STANOWISKO", two_digits(position_number_));
  roll_.pair("PARAGONY", std::to_string(shift_.receipts));
  roll_.pair("ANULOWANE", std::to_string(shift_.cancelled));
  roll_.pair("RAZEM", format_amount(shift_.total));
  roll_.rule('=');
  start_print(PrintJob::report);
  note("cashier report");
  return std::nullopt;
}

VirtualPrinter::Outcome VirtualPrinter::run_period_report(Args args) {
  for (std::uint8_t digit : args) {
    if (digit > 9) return "date digits not 0 to 9: " + hex_bytes(args);
  }
  auto date = [&](std::size_t at) {
    return std::to_string(args[at]) + std::to_string(args[at + 1]) + "-" +
           std::to_string(args[at + 2]) + std::to_string(args[at + 3]) + "-" +
           std::to_string(args[at + 4]) + std::to_string(args[at + 5]);
  };
  const bool detailed = code_ == '(';
  print_header(detailed ? "RAPORT OKRESOWY SZCZEG\xE0\x9D"
                          "OWY"
                        : "RAPORT OKRESOWY \x9D\xA4"
                          "CZNY");
  roll_.line("OD " + date(0) + " DO " + date(6));
  roll_.rule('-');
  roll_.pair("RAPORTY DOBOWE", std::to_string(shift_reports_));
  roll_.rule('=');
  start_print(PrintJob::report);
  note(std::string(detailed ? "detailed" : "summary") + " period report " + date(0) + " to " +
       date(6));
  return std::nullopt;
}

VirtualPrinter::Outcome VirtualPrinter::run_document(Args args) {
  if (args.size() < 2) return "no form code";
  TemplateDocument document;
  document.code = text_of(args.subspan(0, 2));
  std::size_t start = 2;
  while (start < args.size()) {
    std::size_t end = start;
    while (end < args.size() && args[end] != kLf) ++end;
    if (end > start) {
      const std::size_t code_length = std::min<std::size_t>(2, end - start);
      document.fields.push_back(
          {text_of(args.subspan(start, code_length)),
           text_of(args.subspan(start + code_length, end - start - code_length))});
    }
    start = end + 1;
  }

  std::string text = "document " + quoted(document.code);
  for (std::size_t i = 0; i < document.fields.size(); ++i) {
    text +=
        (i == 0 ? ": " : ", ") + document.fields[i].code + " " + quoted(document.fields[i].text);
  }
  const auto form = std::find_if(std::begin(kForms), std::end(kForms),
                                 [&](const FormDescription& f) { return f.code == document.code; });
  if (form == std::end(kForms)) {
    note(text + "; unknown form, not printed", document);
    return std::nullopt;
  }

  print_header(form->title);
  roll_.rule('-');
  const bool slip = document.code == "20" || document.code == "30";
  if (!slip) {
    // Order and return forms: the two heading fields first, then the filled fields.
    for (const DocumentField& field : document.fields) {
      if (field.code == "71" || field.code == "81") roll_.line(std::string(trim(field.text)));
    }
  }
  for (const DocumentField& field : document.fields) {
    if (!slip && (field.code == "71" || field.code == "81")) continue;
    const std::string_view value = trim(field.text);
    if (value.empty()) continue;
    std::string_view label = slip ? slip_field_label(document.code, field.code) : "";
    roll_.pair(label.empty() ? "POLE " + field.code : std::string(label), value);
  }
  if (slip) roll_.line("PODPIS ....................");
  roll_.rule('=');
  start_print(PrintJob::slip);
  note(text, document);
  documents_.push_back(std::move(document));
  return std::nullopt;
}

VirtualPrinter::Outcome VirtualPrinter::run_goods_batch(Args) {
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
  if (std::find(args.begin(), args.end(), kEsc) != args.end()) return "an ESC inside the name";
  GoodsName goods{args[0], text_of(args.subspan(1, 28))};
  const std::string text = "goods name " + std::to_string(goods_batch_->size() + 1) + ": rate " +
                           rate_letter(goods.rate_index) + " " + quoted(goods.name);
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
  note("display " + quoted(args));
  return std::nullopt;
}

VirtualPrinter::Outcome VirtualPrinter::run_drawer(Args) {
  const int drawer = code_ - 'V';
  drawer_closed_[static_cast<std::size_t>(drawer - 1)] = false;
  note("drawer " + std::to_string(drawer) + " open");
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------
// Printing

std::string VirtualPrinter::clock_text() const {
  const DateTime t = clock_time();
  return std::to_string(t.year) + "-" + two_digits(t.month) + "-" + two_digits(t.day) + " " +
         two_digits(t.hour) + ":" + two_digits(t.minute);
}

std::string VirtualPrinter::rate_label(int rate_index) const {
  if (rate_index == 5) return "E ZW";
  const std::uint8_t rate = tax_rates_[static_cast<std::size_t>(rate_index - 1)];
  return rate_letter(rate_index) +
         (rate == kRateNotInUse ? " --" : " " + std::to_string(rate) + "%");
}

void VirtualPrinter::print_header(std::string_view title) {
  roll_.rule('=');
  roll_.centred(title);
  roll_.line(clock_text());
}

void VirtualPrinter::print_receipt_line(const ReceiptLine& line) {
  roll_.line((line.storno ? "STORNO " : "") + std::string(trim_right(line.name)));
  std::string quantity =
      "  " + format_quantity(line.quantity_digits, std::min<int>(line.quantity_decimals, 3));
  const std::string_view unit = trim(line.unit);
  if (!unit.empty()) quantity += " " + std::string(unit);
  quantity += " x " + format_amount(line.unit_price);
  const std::int64_t value = line.storno ? -static_cast<std::int64_t>(line.value) : line.value;
  roll_.pair(quantity, format_amount(value) + " " + rate_letter(line.rate_index));
}

void VirtualPrinter::print_receipt_end(const Receipt& receipt, std::int64_t discount,
                                       std::int64_t total) {
  roll_.rule('-');
  if (receipt.discount_percent > 0) {
    roll_.pair("RABAT " + std::to_string(receipt.discount_percent) + "%", format_amount(-discount));
  }
  roll_.pair("SUMA PLN", format_amount(total));
  for (const ReceiptTextLine& line : receipt.text_lines) {
    switch (line.kind) {
      case '0':
        roll_.pair(
            "ZAP\x9D"
            "ACONO",
            trim(line.text));
        break;
      case '1':
        roll_.pair("RESZTA", trim(line.text));
        break;
      case '<':
        roll_.line(line.text);
        break;
      case '5':
        roll_.line("KASJER " + line.text);
        break;
      default:
        roll_.line(std::string(1, line.kind) + line.text);
        break;
    }
  }
  std::array<char, 16> number{};
  std::snprintf(number.data(), number.size(), "NR %04u", static_cast<unsigned>(last_transaction_));
  roll_.pair(number.data(), clock_text());
  roll_.rule('=');
}

void VirtualPrinter::print_totals(const ShiftTotals& totals) {
  for (int rate = 1; rate <= 5; ++rate) {
    const std::int64_t amount = totals.by_rate[static_cast<std::size_t>(rate - 1)];
    const bool in_use =
        rate == 5 || tax_rates_[static_cast<std::size_t>(rate - 1)] != kRateNotInUse;
    if (amount != 0 || (in_use && rate < 5)) {
      roll_.pair("SPRZEDA\xBD " + rate_label(rate), format_amount(amount));
    }
  }
  if (totals.discounts != 0) roll_.pair("RABATY", format_amount(-totals.discounts));
  roll_.pair("RAZEM", format_amount(totals.total));
  roll_.pair("PARAGONY", std::to_string(totals.receipts));
  roll_.pair("ANULOWANE", std::to_string(totals.cancelled));
}

}  // namespace fpdrv::printer
