// The virtual FP-600 fiscal printer: a device on the far end of a serial line.
//
// The state part: what the printer keeps, when it refuses a command, and its command
// table. Receiving is CommandReceiver's (its header describes the line protocol), sending
// AnswerSender's, the paper Printouts'; the test harness's settings are HarnessSettings',
// the firing of fault plans FaultFiring's. The harness functions below forward to them.
//
// Busy: commands that print make the printer busy for their print time (status byte 2
// bit 0); by default reset 200 ms, receipt close 1.5 s, report 3 s, slip 2 s, end of a
// goods batch 1 s. It still takes commands while busy; print jobs queue up.
//
// A receipt line that arrives whole is refused (not sold; item_refused is set until a line
// is sold, a receipt opens or ends, or a reset) when refuse_next_item asked for it, when
// paper is out, for more than 3 quantity decimals, a rate index outside 1 to 5, a rate
// A to D not in use, or a quantity that is not positive.
//
// A receipt line refused with NAK (injected, or with no receipt open) is refused as one
// refused by its content: item_refused is set, as the host may not read the NAK, and an
// open receipt ends.
//
// Refusals (NAK) by state, besides unknown commands and the NAKs injected for testing:
// - receipt opening: a receipt is open, paper is out, the shift must be closed first, or a
//   transaction is pending;
// - receipt line, discount, text line, close: no receipt is open;
// - clock change: a receipt is open;
// - shift end, reports, template documents, goods batches: a receipt is open, or paper is
//   out (goods batch: a receipt is open).
//
// Without paper nothing reaches the roll (status byte 2 bit 1 says so); what the printer
// does is unchanged. A text line of a kind the receipt has already (paid, change,
// transaction, operator) replaces it: a host that retries a close sends them again.
//
// Fault plans (printer/fault_plan.h) fire inside a command at an exact point; clear_faults
// disarms them with every other injected fault.
//
// Pending transaction and pending shift: armed for the next start-up, they become real
// at the next reset (ESC "*") and are reported (status byte 1 bits 1 and 3) until the
// receipt cancel ESC "#" ends the transaction and the shift end ESC "%" closes the shift.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "emu/serial_line.h"
#include "emu/virtual_clock.h"
#include "printer/answer_sender.h"
#include "printer/calendar.h"
#include "printer/command_receiver.h"
#include "printer/customer_display.h"
#include "printer/fault_firing.h"
#include "printer/fault_plan.h"
#include "printer/harness_settings.h"
#include "printer/journal.h"
#include "printer/paper_roll.h"
#include "printer/printouts.h"
#include "printer/protocol.h"
#include "printer/receipt.h"

namespace fpdrv::printer {

class VirtualPrinter final : public emu::LinePeer, private CommandListener, private FaultListener {
 public:
  // Drives CTS and DSR high and sets the line format (9600 8E1) at once. The printer's
  // clock starts at 2025-01-01 12:00 (set_clock changes it).
  VirtualPrinter(emu::VirtualClock& clock, emu::LinePort& port);
  ~VirtualPrinter();
  // The name of a command byte (the byte after ESC), as the journal shows it.
  static std::optional<std::string_view> command_name(std::uint8_t code);
  // How the arguments of a command byte end, from the same table (a trace decodes by it).
  struct CommandFraming {
    Framing framing = Framing::none;
    std::uint8_t count = 0;  // the counted bytes; for Framing::total, the total's
  };
  static std::optional<CommandFraming> command_framing(std::uint8_t code);

  VirtualPrinter(const VirtualPrinter&) = delete;
  VirtualPrinter& operator=(const VirtualPrinter&) = delete;

  // emu::LinePeer
  void on_byte(std::uint8_t byte) override;
  void on_framing_error() override;
  void on_modem_control(bool dtr, bool rts) override;

  // --- Fault injection and settings. Functions returning bool change nothing and
  // return false for an argument out of range.

  // Status byte 0 to 3 in every answer; released, back to the printer's state.
  bool force_status(int byte_number, std::uint8_t value) {
    return settings_.force_status(byte_number, value);
  }
  bool release_status(int byte_number) { return settings_.release_status(byte_number); }
  void set_nak(std::uint8_t command, bool refuse) { settings_.set_nak(command, refuse); }
  // Silent: answers nothing and ignores what it receives.
  void set_silent(bool silent);
  // CTS low: the host may not send.
  void set_cts(bool high);
  // The next receipt line is refused (item_refused).
  void refuse_next_item(bool refuse = true) { settings_.refuse_next_item(refuse); }
  void set_paper_out(bool out);
  // Drawer 1 to 3.
  bool set_drawer_closed(int drawer, bool closed) {
    return settings_.set_drawer_closed(drawer, closed);
  }
  // Reported from the next reset on.
  void set_pending_at_startup(Pending pending) { settings_.arm_pending_at_startup(pending); }
  // Reported from now on.
  void set_transaction_pending(bool pending) { transaction_pending_ = pending; }
  void set_shift_pending(bool pending) { shift_pending_ = pending; }
  void set_print_time(PrintJob job, emu::Nanos time) { settings_.set_print_time(job, time); }
  void set_print_time_all(emu::Nanos time) { settings_.set_print_time_all(time); }
  // The next bytes sent are XORed with 0xFF.
  void garble_next(std::size_t byte_count) { sender_.garble_next(byte_count); }
  // The next query reply lacks its last bytes.
  void shorten_next_reply(std::size_t missing) { settings_.shorten_next_reply(missing); }
  void set_tax_rates(const TaxRates& rates) { tax_rates_ = rates; }
  void set_last_transaction(std::uint16_t number) { last_transaction_ = number; }
  // Blanks the display.
  void set_display_kind(DisplayKind kind) { display_.set_kind(kind); }
  // The clock runs on from this time.
  bool set_clock(const DateTime& time);
  void set_condition(Condition condition, bool on) { settings_.set_condition(condition, on); }
  // 0 to 15.
  bool set_version(int version) { return settings_.set_version(version); }
  void set_line_format(const emu::LineFormat& format);
  // Arms a fault plan; nullopt when armed, else why it cannot be (nothing changes).
  std::optional<std::string> arm_fault(const FaultPlan& plan) { return faults_.arm(plan); }
  // Disarms every injected fault: plans, NAKs, forced status bytes, silence (the harness's
  // and a plan's), CTS held low, a refused item, garbled and short replies, and a power
  // loss (the power comes back). Paper, drawers, clock, rates, the display kind, pending
  // start-up conditions and print times are the printer's world, not faults: they stay.
  void clear_faults();

  // --- Observers.
  std::uint8_t status_byte(int byte_number) const;  // as the printer would answer now
  DateTime clock_time() const;
  const TaxRates& tax_rates() const { return tax_rates_; }
  std::uint16_t last_transaction() const { return last_transaction_; }
  DisplayKind display_kind() const { return display_.kind(); }
  const Receipt* open_receipt() const { return receipt_open_ ? &receipt_ : nullptr; }
  const ShiftTotals& shift_totals() const { return shift_; }
  bool busy() const { return clock_.now() < busy_until_; }
  bool item_refused() const { return item_refused_; }
  bool transaction_pending() const { return transaction_pending_; }
  bool shift_pending() const { return shift_pending_; }
  bool goods_batch_open() const override { return goods_batch_.has_value(); }
  const std::vector<GoodsName>& goods_table() const { return goods_table_; }
  const std::vector<TemplateDocument>& documents() const { return documents_; }
  bool drawer_closed(int drawer) const {  // drawer 1 to 3; false for any other number
    return settings_.drawer_closed(drawer);
  }
  int position_number() const { return position_number_; }
  int operator_number() const { return operator_number_; }
  bool silent() const { return settings_.silent(); }  // as set_silent left it
  bool answering() const { return !receiver_.silent(); }
  bool powered() const { return faults_.powered(); }
  bool cts_high() const { return settings_.cts_high(); }
  bool nak_armed(std::uint8_t command) const { return settings_.nak_armed(command); }
  std::optional<std::uint8_t> forced_status(int byte_number) const {
    return settings_.forced_status(byte_number);
  }
  bool item_refusal_armed() const { return settings_.item_refusal_armed(); }
  std::size_t garble_left() const { return sender_.garble_left(); }
  std::size_t reply_shortfall() const { return settings_.reply_shortfall(); }
  // The armed plans, in the order armed, with how many matching commands each has seen.
  using ArmedFault = printer::ArmedFault;
  const std::vector<ArmedFault>& armed_faults() const { return faults_.armed(); }
  bool paper_out() const { return settings_.paper_out(); }
  const emu::LineFormat& line_format() const { return sender_.format(); }

  const std::vector<JournalEntry>& journal() const { return journal_.entries(); }
  // Entries dropped from the front: journal()[i] is entry journal_forgotten() + i.
  std::size_t journal_forgotten() const { return journal_.forgotten(); }
  const std::string& roll() const { return printouts_.roll().text(); }
  // The roll with its line count and its cuts.
  const PaperRoll& paper_roll() const { return printouts_.roll(); }
  // What accumulated since the last take (code page 852 text, one line per entry).
  std::string take_journal_text() { return journal_.take_text(); }
  std::string take_roll_text() { return printouts_.roll().take(); }
  std::array<std::string, 2> display_lines() const { return display_.lines(); }
  std::uint8_t display_indicators() const { return display_.indicators(); }

 private:
  struct CommandEntry;
  enum class Refusal : std::uint8_t {
    none,
    unknown,
    injected,
    no_receipt,
    receipt_open,
    paper_out,
    shift_pending,
    transaction_pending,
  };
  using Args = std::span<const std::uint8_t>;
  // A command's run function returns nullopt when done, or why its arguments are unusable.
  using Outcome = std::optional<std::string>;

  static const CommandEntry* find_command(std::uint8_t code);
  static const CommandEntry& goods_record_entry();
  static const CommandEntry* entry_of(const ReceivedCommand& command);
  static std::string_view refusal_text(Refusal refusal);

  // CommandListener: what the receiver asks and reports.
  Admission admit(std::uint8_t code) override;
  Execution execute(const ReceivedCommand& command) override;
  void dropped(const ReceivedCommand& command, Drop drop, std::string_view reason) override;
  void stray(std::optional<std::uint8_t> byte, StrayReason reason) override;
  void display_byte(std::uint8_t byte) override;
  std::size_t argument_count(const CommandEntry& entry) const;

  // FaultListener: what fired plans do to the state.
  void note_event(std::string_view text) override;
  void power_lost(std::string& text) override;

  // Journal helpers.
  // Texts built in note_scratch_ keep its capacity; the journal copies them.
  void note(std::string_view text);
  template <class Details>
  void note(std::string_view text, const Details& details);
  // The running command's entry with its text made when read (see JournalRenderer).
  void note_rendered(JournalRenderer render, std::array<std::int64_t, 2> values = {},
                     std::uint8_t details_index = 0, std::string_view text = {});
  std::string& note_scratch() {
    note_scratch_.clear();
    return note_scratch_;
  }

  // State.
  void refuse_line_by_nak();
  bool receipt_open() const { return receipt_open_; }
  void open_new_receipt();
  void start_print(PrintJob job);
  std::int64_t clock_seconds() const;
  Refusal refuse_without_receipt() const;
  Refusal refuse_opening() const;
  Refusal refuse_in_receipt() const;
  Refusal refuse_printing() const;
  Refusal refuse_goods_batch() const;

  // Commands (each journals what it did).
  Outcome run_status(Args args);
  Outcome run_clock_read(Args args);
  Outcome run_clock_change(Args args);
  Outcome run_last_transaction(Args args);
  Outcome run_tax_rates(Args args);
  Outcome run_position(Args args);
  Outcome run_option_t(Args args);
  Outcome run_option_f(Args args);
  Outcome run_reset(Args args);
  Outcome run_end_of_document(Args args);
  Outcome run_receipt_total(Args args);
  Outcome run_open_numbered(Args args);
  Outcome run_open(Args args);
  Outcome run_receipt_line(Args args);
  Outcome run_discount(Args args);
  Outcome run_text_line(Args args);
  Outcome run_close(Args args);
  Outcome run_cancel(Args args);
  void end_receipt_cancelled();
  Outcome run_shift_end(Args args);
  Outcome run_state_report(Args args);
  Outcome run_cashier_report(Args args);
  Outcome run_period_report(Args args);
  Outcome run_document(Args args);
  Outcome run_goods_batch(Args args);
  Outcome run_goods_record(Args args);
  Outcome run_display(Args args);
  Outcome run_drawer(Args args);

  emu::VirtualClock& clock_;
  emu::LinePort& port_;
  AnswerSender sender_;
  CommandReceiver receiver_;

  // The command being carried out.
  std::optional<std::uint8_t> code_;  // none for a goods record
  std::vector<std::uint8_t> running_args_;
  std::vector<std::uint8_t> reply_;  // the answer of a query, after its ACK

  HarnessSettings settings_;
  FaultFiring faults_;

  // Printer state.
  bool transaction_pending_ = false;
  bool shift_pending_ = false;
  bool item_refused_ = false;
  emu::Nanos busy_until_ = 0;
  std::int64_t clock_base_seconds_ = 0;  // the clock at clock_base_time_
  emu::Nanos clock_base_time_ = 0;
  TaxRates tax_rates_{23, 8, 5, 0};
  std::uint16_t last_transaction_ = 0;
  int position_number_ = 0;
  int operator_number_ = 0;
  std::uint8_t option_t_ = 0;
  std::uint8_t option_f_ = 0;
  // The open receipt while receipt_open_; kept between receipts, so that its storage is
  // reused.
  Receipt receipt_;
  bool receipt_open_ = false;
  ShiftTotals shift_;
  int shift_reports_ = 0;
  std::optional<std::vector<GoodsName>> goods_batch_;
  std::vector<GoodsName> goods_table_;
  std::vector<TemplateDocument> documents_;
  CustomerDisplay display_;
  Journal journal_;
  std::string note_scratch_;
  ReceiptLine line_scratch_;  // the receipt line being decoded; its strings keep their capacity
  Printouts printouts_;
};

}  // namespace fpdrv::printer
