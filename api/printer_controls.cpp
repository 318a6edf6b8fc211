// The C interface to a virtual session's time and its printer's faults and settings.
#include <cstdint>
#include <optional>
#include <string>

#include "api/entry.h"
#include "api/session.h"
#include "codec/cp852.h"
#include "fpdrv/fpdrv.h"
#include "machine/virtual_machine.h"
#include "printer/fault_plan.h"
#include "printer/virtual_printer.h"

using fpdrv::api::Session;
using fpdrv::machine::VirtualMachine;
using fpdrv::printer::VirtualPrinter;

namespace {

// One day, 86,400,000 ms; fpdrv_virtual_wait accepts exactly this much and refuses one more.
constexpr std::uint32_t kMaxWaitMs = 24U * 3600 * 1000;
constexpr std::uint32_t kMaxPrintTimeMs = 3600U * 1000;
// Bounds both the bytes to garble and the bytes to cut from a reply.
constexpr std::uint32_t kMaxGarbled = 1'000'000;
// Conditions 0 to 11 pass the check before the cast to printer::Condition, so this count has to
// follow that enum.
constexpr int kConditionCount = 12;

// Shared by the three places that look for a virtual machine: with_machine, hand_back and
// fpdrv_printer_arm_fault.
constexpr const char* kNoVirtualPrinter = "a session on a serial device has no virtual printer";

// Runs work(VirtualMachine&) on a virtual session; a device session has no controls.
template <typename Work>
fpdrv_status with_machine(fpdrv_session* handle, Work&& work) noexcept {
  // The machine is looked up before work runs, so on a device session the caller gets
  // FPDRV_ERR_NOT_SUPPORTED even when its other arguments are wrong too.
  return fpdrv::api::with_session(handle, [&](Session& s) -> fpdrv_status {
    VirtualMachine* machine = s.virtual_machine();
    if (machine == nullptr) {
      s.detail = kNoVirtualPrinter;
      return FPDRV_ERR_NOT_SUPPORTED;
    }
    return work(*machine);
  });
}

// Goes through with_machine, so the refusal of a device session is the same; work sees only the
// printer and cannot set the session's detail.
template <typename Work>
fpdrv_status with_printer(fpdrv_session* handle, Work&& work) noexcept {
  return with_machine(handle, [&](VirtualMachine& m) { return work(m.printer); });
}

// Hands a code page 852 text of the printer back in the session's encoding.
fpdrv_status hand_back(fpdrv_session* handle, std::string (*take)(VirtualMachine&),
                       const char** text, std::size_t* length) {
  // The text is kept in the session, so the caller gets a pointer it does not own. It holds until
  // the next text is handed back on this session, whichever function asks for it, or until the
  // session is closed.
  return fpdrv::api::with_session(handle, [&](Session& s) -> fpdrv_status {
    VirtualMachine* machine = s.virtual_machine();
    if (machine == nullptr) {
      s.detail = kNoVirtualPrinter;
      return FPDRV_ERR_NOT_SUPPORTED;
    }
    // Checked before take runs, so a call with nowhere to put the text takes nothing from the
    // printer.
    if (text == nullptr) {
      s.detail = "the text pointer is null";
      return FPDRV_ERR_INVALID_ARGUMENT;
    }
    std::string cp852 = take(*machine);
    s.returned_text =
        s.encoding() == FPDRV_TEXT_CP852 ? std::move(cp852) : fpdrv::codec::cp852_to_utf8(cp852);
    *text = s.returned_text.c_str();
    // The length is optional and counts bytes after the conversion, without the closing NUL; in
    // UTF-8 it can exceed the number of characters.
    if (length != nullptr) *length = s.returned_text.size();
    return FPDRV_OK;
  });
}

// Both ends belong to the range.
bool in_range(int value, int low, int high) {
  return value >= low && value <= high;
}

// A fault plan of the interface as the printer's, or why it is not one. The enums'
// values are the printer's in the same order, checked here against their counts.
using fpdrv::printer::FaultPlan;
// The three counts are one past the highest accepted number: targets 0 to 2, points 0 to 3 and
// actions 0 to 10. The casts in fault_plan_of rely on them.
constexpr int kFaultTargets = 3;
constexpr int kFaultPoints = 4;
constexpr int kFaultActions = 11;
constexpr std::uint32_t kMaxReplyByte = 0xFFFF;
// fault_plan_of casts the interface's numbers straight to the printer's enums. If this enumerator
// moves in one enum but not in the other, the build stops here instead of a plan hitting another
// target.
static_assert(static_cast<int>(fpdrv::printer::FaultTarget::goods_record) ==
              FPDRV_FAULT_GOODS_RECORD);
static_assert(static_cast<int>(fpdrv::printer::FaultPoint::carried_out) == FPDRV_FAULT_CARRIED_OUT);
static_assert(static_cast<int>(fpdrv::printer::FaultAction::refuse_item) ==
              FPDRV_FAULT_REFUSE_ITEM);
// byte_count is checked against the interface's limit only, so that limit has to equal the
// printer's.
static_assert(FPDRV_FAULT_MAX_BYTES == fpdrv::printer::kMaxSentFaultBytes);

// Returns nothing for a good plan and otherwise the reason as text. The output plan is written
// only after every check here has passed, so a refusal from one of them leaves it as it was.
std::optional<std::string> fault_plan_of(const fpdrv_fault_plan& given, FaultPlan& plan) {
  // Must come first: a caller's shorter structure would end before the later fields, and reading
  // them would run past it. A larger size is accepted.
  if (given.size < sizeof(fpdrv_fault_plan)) {
    return "a plan of " + std::to_string(given.size) + " bytes; use fpdrv_fault_plan_init";
  }
  // Values are widened to 64 bits so that signed and unsigned fields share one message without
  // wrapping. Target 3 gives "target 3 is not 0 to 2".
  const auto field_error = [](const char* field, std::int64_t value, std::int64_t low,
                              std::int64_t high) {
    return std::string(field) + " " + std::to_string(value) + " is not " + std::to_string(low) +
           " to " + std::to_string(high);
  };
  if (!in_range(given.target, 0, kFaultTargets - 1)) {
    return field_error("target", given.target, 0, kFaultTargets - 1);
  }
  // Without this check the cast to one byte below would turn command 0x100 into command 0.
  if (!in_range(given.command, 0, 0xFF)) return field_error("command", given.command, 0, 0xFF);
  // Occurrences count from 1, so a plan that was merely zeroed is refused here;
  // fpdrv_fault_plan_init sets 1.
  if (given.occurrence < 1 || given.occurrence > fpdrv::printer::kMaxFaultOccurrence) {
    return field_error("occurrence", given.occurrence, 1, fpdrv::printer::kMaxFaultOccurrence);
  }
  if (!in_range(given.point, 0, kFaultPoints - 1)) {
    return field_error("point", given.point, 0, kFaultPoints - 1);
  }
  if (given.reply_byte > kMaxReplyByte) {
    return field_error("reply_byte", given.reply_byte, 0, kMaxReplyByte);
  }
  if (!in_range(given.action, 0, kFaultActions - 1)) {
    return field_error("action", given.action, 0, kFaultActions - 1);
  }
  // Keeps the copy of given.bytes below within the limit, since it reads byte_count bytes.
  if (given.byte_count > FPDRV_FAULT_MAX_BYTES) {
    return field_error("byte_count", given.byte_count, 0, FPDRV_FAULT_MAX_BYTES);
  }
  plan.target = static_cast<fpdrv::printer::FaultTarget>(given.target);
  plan.command = static_cast<std::uint8_t>(given.command);
  plan.occurrence = given.occurrence;
  plan.point = static_cast<fpdrv::printer::FaultPoint>(given.point);
  plan.reply_byte = given.reply_byte;
  plan.action = static_cast<fpdrv::printer::FaultAction>(given.action);
  plan.amount = given.amount;
  plan.bytes.assign(given.bytes, given.bytes + given.byte_count);
  // The checks above look at one field at a time, and amount has none. The printer judges the
  // filled plan, and its answer is passed on unchanged.
  return fpdrv::printer::fault_plan_error(plan);
}

// For printer setters that judge their argument themselves and answer with a bool; a refusal
// becomes FPDRV_ERR_INVALID_ARGUMENT.
constexpr fpdrv_status ok_if(bool ok) {
  return ok ? FPDRV_OK : FPDRV_ERR_INVALID_ARGUMENT;
}

}  // namespace

extern "C" {

fpdrv_status fpdrv_virtual_wait(fpdrv_session* session, std::uint32_t milliseconds) {
  return with_machine(session, [&](VirtualMachine& m) {
    if (milliseconds > kMaxWaitMs) return FPDRV_ERR_INVALID_ARGUMENT;
    // Widened before the multiplication: the longest wait is 86,400,000,000,000 ns, far more than
    // 32 bits hold.
    m.pc.advance(static_cast<fpdrv::emu::Nanos>(milliseconds) * fpdrv::emu::kMillisecond);
    // Bytes that crossed the line during the wait would otherwise pile up in the machine's wire
    // record, which a session does not keep.
    m.clear_wire();
    return FPDRV_OK;
  });
}

fpdrv_status fpdrv_virtual_now(fpdrv_session* session, std::int64_t* nanoseconds) {
  return with_machine(session, [&](VirtualMachine& m) {
    // Reached only on a virtual session; a device session answers FPDRV_ERR_NOT_SUPPORTED even
    // with a null pointer.
    if (nanoseconds == nullptr) return FPDRV_ERR_INVALID_ARGUMENT;
    *nanoseconds = m.pc.now();
    return FPDRV_OK;
  });
}

fpdrv_status fpdrv_virtual_set_pc_time(fpdrv_session* session, std::int32_t seconds) {
  return with_machine(session, [&](VirtualMachine& m) {
    // Seconds since midnight: 45000 is 12:30:00, 86399 is the last second of the day and 86400 is
    // refused. This is the PC's clock; the printer's own is set by fpdrv_printer_set_clock.
    if (!in_range(seconds, 0, 86399)) return FPDRV_ERR_INVALID_ARGUMENT;
    m.pc.set_time_of_day(static_cast<fpdrv::emu::Nanos>(seconds) * fpdrv::emu::kSecond);
    return FPDRV_OK;
  });
}

fpdrv_status fpdrv_printer_force_status(fpdrv_session* session, int byte_number, int value) {
  return with_printer(session, [&](VirtualPrinter& p) {
    // Only the value is checked here, because the cast would cut 0x100 down to 0. Whether the byte
    // number exists is for the printer to say.
    if (!in_range(value, 0, 0xFF)) return FPDRV_ERR_INVALID_ARGUMENT;
    return ok_if(p.force_status(byte_number, static_cast<std::uint8_t>(value)));
  });
}

fpdrv_status fpdrv_printer_release_status(fpdrv_session* session, int byte_number) {
  return with_printer(session,
                      [&](VirtualPrinter& p) { return ok_if(p.release_status(byte_number)); });
}

fpdrv_status fpdrv_printer_set_nak(fpdrv_session* session, int command, int refuse) {
  return with_printer(session, [&](VirtualPrinter& p) {
    // The command has to fit one byte before the cast; a nonzero refuse turns the refusal on and 0
    // turns it off.
    if (!in_range(command, 0, 0xFF)) return FPDRV_ERR_INVALID_ARGUMENT;
    p.set_nak(static_cast<std::uint8_t>(command), refuse != 0);
    return FPDRV_OK;
  });
}

fpdrv_status fpdrv_printer_set_silent(fpdrv_session* session, int silent) {
  return with_printer(session, [&](VirtualPrinter& p) {
    p.set_silent(silent != 0);
    return FPDRV_OK;
  });
}

fpdrv_status fpdrv_printer_set_cts(fpdrv_session* session, int high) {
  return with_printer(session, [&](VirtualPrinter& p) {
    p.set_cts(high != 0);
    return FPDRV_OK;
  });
}

fpdrv_status fpdrv_printer_set_clock(fpdrv_session* session, const fpdrv_datetime* time) {
  return with_printer(session, [&](VirtualPrinter& p) {
    // The null test comes first, so the structure is read only when there is one.
    if (time == nullptr || !fpdrv::api::is_valid_datetime(*time)) return FPDRV_ERR_INVALID_ARGUMENT;
    // The seconds are set to 0, so the clock starts on a whole minute. The printer can still
    // refuse a time that passed the interface's check.
    return ok_if(p.set_clock({time->year, time->month, time->day, time->hour, time->minute, 0}));
  });
}

fpdrv_status fpdrv_printer_set_tax_rates(fpdrv_session* session, int rate_a, int rate_b, int rate_c,
                                         int rate_d) {
  return with_printer(session, [&](VirtualPrinter& p) {
    const int rates[] = {rate_a, rate_b, rate_c, rate_d};
    fpdrv::printer::TaxRates set{};
    // The rates are gathered in a local set and handed over together, so one bad rate changes
    // nothing: with 0, 1, 2 and 256 the loop returns at the fourth and set_tax_rates is not
    // called.
    for (std::size_t i = 0; i < set.size(); ++i) {
      if (!in_range(rates[i], 0, 0xFF)) return FPDRV_ERR_INVALID_ARGUMENT;
      set[i] = static_cast<std::uint8_t>(rates[i]);
    }
    p.set_tax_rates(set);
    return FPDRV_OK;
  });
}

fpdrv_status fpdrv_printer_set_last_transaction(fpdrv_session* session, int number) {
  return with_printer(session, [&](VirtualPrinter& p) {
    // The number is kept in 16 bits, so 65535 is the highest; 65536 would become 0 in the cast.
    if (!in_range(number, 0, 0xFFFF)) return FPDRV_ERR_INVALID_ARGUMENT;
    p.set_last_transaction(static_cast<std::uint16_t>(number));
    return FPDRV_OK;
  });
}

fpdrv_status fpdrv_printer_refuse_next_item(fpdrv_session* session) {
  return with_printer(session, [&](VirtualPrinter& p) {
    p.refuse_next_item();
    return FPDRV_OK;
  });
}

fpdrv_status fpdrv_printer_set_paper_out(fpdrv_session* session, int out) {
  return with_printer(session, [&](VirtualPrinter& p) {
    p.set_paper_out(out != 0);
    return FPDRV_OK;
  });
}

fpdrv_status fpdrv_printer_set_drawer_closed(fpdrv_session* session, int drawer, int closed) {
  // The drawer number goes to the printer unchecked, and its answer decides the status.
  return with_printer(
      session, [&](VirtualPrinter& p) { return ok_if(p.set_drawer_closed(drawer, closed != 0)); });
}

fpdrv_status fpdrv_printer_set_display_kind(fpdrv_session* session, int kind) {
  return with_printer(session, [&](VirtualPrinter& p) {
    // Kinds are numbered from 1, so 0 is refused before the cast.
    if (!in_range(kind, 1, 3)) return FPDRV_ERR_INVALID_ARGUMENT;
    p.set_display_kind(static_cast<fpdrv::printer::DisplayKind>(kind));
    return FPDRV_OK;
  });
}

fpdrv_status fpdrv_printer_set_pending_at_startup(fpdrv_session* session, int pending) {
  return with_printer(session, [&](VirtualPrinter& p) {
    // Leaves just the two known values, which the choice below needs: it takes whatever is not a
    // shift for a transaction.
    if (pending != FPDRV_PENDING_TRANSACTION && pending != FPDRV_PENDING_SHIFT) {
      return FPDRV_ERR_INVALID_ARGUMENT;
    }
    p.set_pending_at_startup(pending == FPDRV_PENDING_SHIFT ? fpdrv::printer::Pending::shift
                                                            : fpdrv::printer::Pending::transaction);
    return FPDRV_OK;
  });
}

fpdrv_status fpdrv_printer_set_pending_now(fpdrv_session* session, int pending, int on) {
  // Unlike fpdrv_printer_set_pending_at_startup, this call can also switch the state off, and it
  // handles the transaction and the shift separately.
  return with_printer(session, [&](VirtualPrinter& p) {
    if (pending == FPDRV_PENDING_TRANSACTION) {
      p.set_transaction_pending(on != 0);
    } else if (pending == FPDRV_PENDING_SHIFT) {
      p.set_shift_pending(on != 0);
    } else {
      return FPDRV_ERR_INVALID_ARGUMENT;
    }
    return FPDRV_OK;
  });
}

fpdrv_status fpdrv_printer_set_job_print_time(fpdrv_session* session, int job,
                                              std::uint32_t milliseconds) {
  return with_printer(session, [&](VirtualPrinter& p) {
    // The last job is kPrintJobCount - 1. The count is cast to int so that a negative job is
    // compared as negative and refused.
    if (!in_range(job, 0, static_cast<int>(fpdrv::printer::kPrintJobCount) - 1) ||
        milliseconds > kMaxPrintTimeMs) {
      return FPDRV_ERR_INVALID_ARGUMENT;
    }
    p.set_print_time(static_cast<fpdrv::printer::PrintJob>(job),
                     static_cast<fpdrv::emu::Nanos>(milliseconds) * fpdrv::emu::kMillisecond);
    return FPDRV_OK;
  });
}

fpdrv_status fpdrv_printer_set_print_time(fpdrv_session* session, std::uint32_t milliseconds) {
  return with_printer(session, [&](VirtualPrinter& p) {
    if (milliseconds > kMaxPrintTimeMs) return FPDRV_ERR_INVALID_ARGUMENT;
    using fpdrv::printer::PrintJob;
    // Each job is set by name, so one added to PrintJob has to be added here too, or this call
    // leaves its time alone.
    for (PrintJob job :
         {PrintJob::receipt, PrintJob::report, PrintJob::slip, PrintJob::goods_batch}) {
      p.set_print_time(job,
                       static_cast<fpdrv::emu::Nanos>(milliseconds) * fpdrv::emu::kMillisecond);
    }
    return FPDRV_OK;
  });
}

fpdrv_status fpdrv_printer_garble_next(fpdrv_session* session, std::uint32_t byte_count) {
  return with_printer(session, [&](VirtualPrinter& p) {
    if (byte_count > kMaxGarbled) return FPDRV_ERR_INVALID_ARGUMENT;
    p.garble_next(byte_count);
    return FPDRV_OK;
  });
}

fpdrv_status fpdrv_printer_shorten_next_reply(fpdrv_session* session, std::uint32_t missing) {
  return with_printer(session, [&](VirtualPrinter& p) {
    if (missing > kMaxGarbled) return FPDRV_ERR_INVALID_ARGUMENT;
    p.shorten_next_reply(missing);
    return FPDRV_OK;
  });
}

fpdrv_status fpdrv_printer_set_condition(fpdrv_session* session, int condition, int on) {
  return with_printer(session, [&](VirtualPrinter& p) {
    // Conditions are checked by number only, 0 to 11; a nonzero on sets the condition and 0 clears
    // it.
    if (!in_range(condition, 0, kConditionCount - 1)) return FPDRV_ERR_INVALID_ARGUMENT;
    p.set_condition(static_cast<fpdrv::printer::Condition>(condition), on != 0);
    return FPDRV_OK;
  });
}

fpdrv_status fpdrv_printer_set_version(fpdrv_session* session, int version) {
  return with_printer(session, [&](VirtualPrinter& p) { return ok_if(p.set_version(version)); });
}

fpdrv_status fpdrv_printer_take_journal(fpdrv_session* session, const char** text,
                                        std::size_t* length) {
  // hand_back wants a plain function pointer, so this lambda must not capture anything.
  return hand_back(
      session, [](VirtualMachine& m) { return m.printer.take_journal_text(); }, text, length);
}

fpdrv_status fpdrv_printer_take_roll(fpdrv_session* session, const char** text,
                                     std::size_t* length) {
  return hand_back(
      session, [](VirtualMachine& m) { return m.printer.take_roll_text(); }, text, length);
}

fpdrv_status fpdrv_printer_display_line(fpdrv_session* session, int line, const char** text,
                                        std::size_t* length) {
  // Lines count from 1 here and from 0 in display_lines(). Each line has its own lambda because
  // one that captured the line number would not convert to hand_back's function pointer.
  if (line == 1) {
    return hand_back(
        session, [](VirtualMachine& m) { return m.printer.display_lines()[0]; }, text, length);
  }
  if (line == 2) {
    return hand_back(
        session, [](VirtualMachine& m) { return m.printer.display_lines()[1]; }, text, length);
  }
  return fpdrv::api::with_session(session, [](Session&) { return FPDRV_ERR_INVALID_ARGUMENT; });
}

void fpdrv_fault_plan_init(fpdrv_fault_plan* plan) {
  // A null plan is ignored, as there is no status to report it with.
  if (plan == nullptr) return;
  *plan = fpdrv_fault_plan{};
  // fault_plan_of refuses a plan without this size. Fields not set here, such as command, amount
  // and byte_count, stay zero from the line above.
  plan->size = sizeof(fpdrv_fault_plan);
  plan->target = FPDRV_FAULT_COMMAND;
  plan->occurrence = 1;
  plan->point = FPDRV_FAULT_BEFORE_ACK;
  plan->action = FPDRV_FAULT_DROP;
}

fpdrv_status fpdrv_printer_arm_fault(fpdrv_session* session, const fpdrv_fault_plan* plan) {
  // Looks for the machine itself instead of using with_printer, because it has to write the reason
  // for a refusal into the session's detail.
  return fpdrv::api::with_session(session, [&](Session& s) -> fpdrv_status {
    VirtualMachine* machine = s.virtual_machine();
    if (machine == nullptr) {
      s.detail = kNoVirtualPrinter;
      return FPDRV_ERR_NOT_SUPPORTED;
    }
    if (plan == nullptr) {
      s.detail = "the plan pointer is null";
      return FPDRV_ERR_INVALID_ARGUMENT;
    }
    FaultPlan armed;
    std::optional<std::string> error = fault_plan_of(*plan, armed);
    // Tried only with a plan that converted without error. The printer may refuse as well, and
    // both reasons reach the caller the same way, for example "fault plan: target 3 is not 0 to
    // 2".
    if (!error) error = machine->printer.arm_fault(armed);
    if (error) {
      s.detail = "fault plan: " + *error;
      return FPDRV_ERR_INVALID_ARGUMENT;
    }
    return FPDRV_OK;
  });
}

fpdrv_status fpdrv_printer_faults(fpdrv_session* session, const char** text, std::size_t* length) {
  return hand_back(
      session,
      [](VirtualMachine& m) {
        std::string listed;
        // One line for each armed fault, ending in its count, such as "(seen 2)"; with none armed
        // the text is empty and its length 0.
        for (const VirtualPrinter::ArmedFault& armed : m.printer.armed_faults()) {
          listed += "at " + fpdrv::printer::describe(armed.plan) + " (seen " +
                    std::to_string(armed.seen) + ")\n";
        }
        return listed;
      },
      text, length);
}

fpdrv_status fpdrv_printer_clear_faults(fpdrv_session* session) {
  return with_printer(session, [&](VirtualPrinter& p) {
    p.clear_faults();
    return FPDRV_OK;
  });
}

}  // extern "C"
