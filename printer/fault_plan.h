// Fault plans: a fault armed before a host call and fired inside it, at an exact point of
// one command the printer receives.
//
// A plan names its command (a command byte, any command, or a goods record) and which
// occurrence of it counts (the k-th from arming, 1 the next one), the point where it
// fires and what happens there. The points are positions in the command's answer (the
// ACK or NAK, then the reply of a query) or the moment after it was carried out:
//   before_ack       the command byte has arrived, nothing answered or done yet
//   after_ack        the ACK has gone; what follows is the reply, or the arguments
//   after_reply_byte j reply bytes have gone (after_ack is j = 0)
//   carried_out      the command is done and its whole answer queued
// A command without arguments is carried out as its byte arrives, so its reply follows
// the ACK at once; a command with arguments is carried out when they are complete.
//
// Actions (what the byte position means for each):
//   drop          the answer from the point on is lost; the command is still carried out
//                 (before_ack: the ACK is lost; after_reply_byte: a short reply)
//   nak           before_ack only: NAK, and the command is not carried out
//   silence N ms  the answer up to the point goes, then the printer answers nothing and
//                 ignores what it receives for N ms (0: until cleared); before_ack the
//                 command is lost
//   delay N ms    the answer from the point on leaves N ms late
//   replace V     the answer byte at the point becomes V (before_ack: the ACK itself)
//   parity N, framing N   N answer bytes from the point arrive with that line error
//   send B...     these bytes go out at the point, unasked for
//   burst N V     N bytes of value V go out at the point
//   power_loss N  the answer up to the point goes, then the power fails for N ms
//                 (0: at once back): the open receipt is lost (voided at the next start:
//                 reported as a pending transaction), so are a goods batch being loaded,
//                 the display, the command being received and any answer not yet sent;
//                 while off the printer answers nothing and holds CTS and DSR low
//   refuse_item   before the command is carried out: the next receipt line is refused
// A plan fires once and is then spent. When two plans are due at one command, the one
// armed first fires and the other waits for its next matching command.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fpdrv::printer {

enum class FaultTarget : std::uint8_t { command, any_command, goods_record };

enum class FaultPoint : std::uint8_t { before_ack, after_ack, after_reply_byte, carried_out };

enum class FaultAction : std::uint8_t {
  drop,
  nak,
  silence,
  delay,
  replace,
  parity_error,
  framing_error,
  send,
  burst,
  power_loss,
  refuse_item,
};

struct FaultPlan {
  FaultTarget target = FaultTarget::command;
  std::uint8_t command = 0;      // the byte after ESC, for FaultTarget::command
  std::uint32_t occurrence = 1;  // the k-th matching command from arming, 1 or more
  FaultPoint point = FaultPoint::before_ack;
  std::uint32_t reply_byte = 0;  // j, for after_reply_byte
  FaultAction action = FaultAction::drop;
  std::uint32_t amount = 0;         // ms (silence, delay, power_loss) or a byte count
  std::vector<std::uint8_t> bytes;  // replace: the value; send: the bytes; burst: the value

  friend bool operator==(const FaultPlan&, const FaultPlan&) = default;
};

// Limits a plan must keep.
inline constexpr std::uint32_t kMaxFaultMs = 3'600'000;  // one hour
inline constexpr std::uint32_t kMaxFaultBytes = 65'536;  // burst and damaged bytes
inline constexpr std::size_t kMaxSentFaultBytes = 64;    // bytes of a `send` action
inline constexpr std::uint32_t kMaxFaultOccurrence = 1'000'000;

// Why the plan cannot be armed, or nullopt when it can.
std::optional<std::string> fault_plan_error(const FaultPlan& plan);

// The plan in the console's words (printer/controls.h): "'$'#1 before-ack drop".
std::string describe(const FaultPlan& plan);

}  // namespace fpdrv::printer
