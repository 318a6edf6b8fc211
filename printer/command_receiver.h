// The printer's receiving side: it frames the bytes from the host into commands and
// tells the printer's state what became of each one.
//
// Protocol. Every command is ESC and a command byte. After those two bytes the printer
// answers one byte, ACK (0x06) when it takes the command, NAK (0x15) when it refuses it or
// does not know it; then it takes the command's argument bytes (a fixed count, or up to a
// terminator) and, for a query, sends its reply right after the ACK. A command is carried
// out when its last argument byte has arrived.
//
// Timing (virtual time; nothing here sleeps):
// - The answer leaves kAnswerLatency after the command byte has arrived; a reply follows
//   its ACK at once.
// - An argument byte that does not come within kArgumentTimeout of the previous byte (or,
//   for the first one, of the moment the ACK has left the line) abandons the command; the journal
//   says so and the printer looks for the next ESC among the bytes it had taken (a truncated record
//   followed by a command loses only the record).
// - ESC 0x07 inside a receipt opened without a number carries the 4-byte total; the
//   printer waits kTotalAmountWait for its first byte, and without it takes the command
//   as having no total (hosts that only want to end the entry of lines send ESC 0x07
//   alone).
// - After a NAK the host normally sends nothing more of the command. Argument bytes that
//   arrive before the NAK can have reached the host (before the NAK has left the line) are
//   from a host that writes the whole command without waiting: the printer skips them by
//   the command's framing. Any later byte is taken as the start of something new.
//
// Resynchronisation: outside a command every byte that is not ESC is dropped (journalled),
// and the printer starts again on the next ESC. Terminated arguments (text lines, the
// display pass-through, template documents) never contain ESC: an ESC there ends the
// broken command and starts the next one. Counted records are taken by count, because
// their data may hold ESC (the line record always does, at line_record::kRateEscape).
//
// ESC "S" ending the display pass-through and ESC "Q" ending a template document belong to
// the command's arguments and get no answer of their own. A goods batch (ESC "?") keeps
// the printer at command level: there a byte 1 to 5 starts a 29-byte goods record, ESC
// starts any command as usual, and ESC "Q" ends the batch, answered like every command.
//
// Silent, the printer answers nothing and drops what it receives; going silent loses the
// command being received and the answers not yet sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "emu/virtual_clock.h"
#include "printer/answer_sender.h"
#include "printer/reused_buffer.h"

namespace fpdrv::printer {

// How a command's arguments end.
enum class Framing : std::uint8_t {
  none,       // no arguments
  count,      // a fixed number of bytes
  total,      // ESC 0x07: a 4-byte total inside a receipt opened without a number, else none
  line_feed,  // text up to LF
  display,    // bytes up to ESC "S"
  document,   // a form code and field lines up to ESC "Q"
};

// What the printer's state makes of a command byte after ESC.
struct Admission {
  // lost: the command vanishes unanswered and is not carried out (a fault plan).
  enum class Verdict : std::uint8_t { accepted, refused, unknown, lost };
  Verdict verdict = Verdict::unknown;
  Framing framing = Framing::none;  // known commands only
  std::size_t count = 0;            // counted argument bytes, as the state stands now
};

// A command as received: the byte after ESC (none for a goods record) and its arguments.
struct ReceivedCommand {
  std::optional<std::uint8_t> code;
  std::span<const std::uint8_t> arguments;
  bool answer_follows = false;  // carried out as its byte arrived: its answer is queued next
};

// What the state answers for a command taken whole.
struct Execution {
  // After the ACK; only a command without arguments has one. It views the state's own
  // buffer, valid until the next command is carried out.
  std::span<const std::uint8_t> reply;
  std::optional<std::string> unusable;  // why the arguments cannot be used: the command is dropped
};

// Why bytes were dropped outside any command.
enum class StrayReason : std::uint8_t {
  while_silent,
  unreadable,  // a framing error
  outside_command,
  outside_command_or_goods_record,
  escape_time_out,  // ESC without a command byte in time
};
std::string_view stray_reason_text(StrayReason reason);

// What became of a command that was not carried out.
enum class Drop : std::uint8_t {
  refused_arguments,  // the arguments of a refused command, skipped by its framing
  abandoned,          // broken off, unreadable or unusable: the reason says which
};

// The printer's state, as the receiver sees it.
class CommandListener {
 public:
  // ESC and code have arrived: accepted, refused (the state journals why) or unknown.
  virtual Admission admit(std::uint8_t code) = 0;
  // Inside an open goods batch a byte 1 to 5 at command level starts a goods record.
  virtual bool goods_batch_open() const = 0;
  // A command taken whole, to be carried out now.
  virtual Execution execute(const ReceivedCommand& command) = 0;
  virtual void dropped(const ReceivedCommand& command, Drop drop, std::string_view reason) = 0;
  // byte is nullopt for one that could not be read.
  virtual void stray(std::optional<std::uint8_t> byte, StrayReason reason) = 0;
  // A byte of the display pass-through as it arrives: the display shows it at once.
  virtual void display_byte(std::uint8_t byte) = 0;

 protected:
  ~CommandListener() = default;
};

class CommandReceiver {
 public:
  CommandReceiver(emu::VirtualClock& clock, AnswerSender& sender, CommandListener& listener)
      : clock_(clock),
        sender_(sender),
        listener_(listener),
        args_(kArgumentsReserved),
        completed_args_(kArgumentsReserved) {}
  CommandReceiver(const CommandReceiver&) = delete;
  CommandReceiver& operator=(const CommandReceiver&) = delete;

  void on_byte(std::uint8_t byte) {
    // Most bytes are one more of a counted record whose time-out is armed (a receiver in
    // a command is never silent). Its deadline only moves later with each byte, so the
    // armed timer stays: it fires first and looks again.
    if (stage_ == Stage::arguments && is_counted(current_.framing) && timer_.armed()) [[likely]] {
      last_byte_at_ = clock_.now();
      args_.push_back(byte);
      if (args_.size() >= expected_) [[unlikely]]
        complete_armed();
      return;
    }
    take_byte_armed(byte);
  }
  void on_framing_error();
  void set_silent(bool silent);
  bool silent() const { return silent_; }

 private:
  enum class Stage : std::uint8_t { idle, escape, refused, arguments };

  // The command whose arguments are coming.
  struct Current {
    std::optional<std::uint8_t> code;  // none for a goods record
    Framing framing = Framing::none;
  };

  static bool is_counted(Framing framing) {
    return framing == Framing::count || framing == Framing::total;
  }
  // on_byte's general way: any stage, then the time-out armed for where it leaves off.
  void take_byte_armed(std::uint8_t byte);
  void take_byte(std::uint8_t byte);
  void take_at_idle(std::uint8_t byte);
  void dispatch(std::uint8_t code);
  void begin_arguments(const Current& current, std::size_t count, bool skipping);
  void take_argument(std::uint8_t byte);
  void take_terminated(std::uint8_t byte);
  void complete();
  // complete() from on_byte, out of line so that the common byte saves no registers.
  [[gnu::noinline]] void complete_armed();
  void abandon(const std::string& reason, bool look_for_escape);
  void replay_from_escape(std::span<const std::uint8_t> bytes);
  void to_idle();
  emu::Nanos timeout_deadline() const;
  void arm_timeout();
  // The time-out: a clock timer, as most commands arm one.
  static void timer_fired(void* receiver);
  void on_timeout();
  void expire();

  emu::VirtualClock& clock_;
  AnswerSender& sender_;
  CommandListener& listener_;

  bool silent_ = false;
  Stage stage_ = Stage::idle;
  Current current_;
  std::size_t expected_ = 0;  // counted arguments still make up the command
  // Room for every counted record, so that taking one allocates nothing.
  static constexpr std::size_t kArgumentsReserved = 64;
  ReusedBuffer<std::uint8_t> args_;
  ReusedBuffer<std::uint8_t> completed_args_;  // of the command being carried out
  std::size_t refused_argument_count_ = 0;
  bool skipping_ = false;  // arguments of a refused command
  bool damaged_ = false;   // a byte of the command could not be read
  bool escape_in_arguments_ = false;
  emu::Nanos last_byte_at_ = 0;
  emu::Nanos ack_left_at_ = 0;  // when the ACK of the command whose arguments come has gone
  emu::Nanos refusal_ends_at_ = 0;
  emu::VirtualClock::Timer timer_{clock_, &CommandReceiver::timer_fired, this};
  emu::Nanos timer_due_ = 0;  // the deadline it was armed for
};

}  // namespace fpdrv::printer
