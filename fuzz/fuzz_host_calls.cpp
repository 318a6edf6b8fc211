// Fuzz target: sequences of host calls, chosen by the input from the catalogue with
// argument lists of any shape, run against a driver on the emulated PC with the virtual
// printer, with printer faults and waits in between.
//
// Input:
//   header byte    bits 0-1: the COM port the printer is on (1 to 4); bit 2: open the
//                  session first with a correct CFSTART on that port; bit 3: the PC's
//                  clock starts a little before midnight
//   then records, at most kMaxCalls calls:
//     0xF0 to 0xFF p ..   a printer fault or setting, or a wait (kPrinterEvents); a
//                         fault plan through the C interface is among them
//     f s ..              call host function f % count; s picks the arguments:
//                         s & 0x80: the function's own argument classes, values from the
//                           input; s & 0x40 then also spoils one argument's kind, and
//                           s & 0x20 passes the inputs by reference
//                         else s % 21 arguments of kinds chosen by the input
//   numbers: one byte b: b < 0x80 gives b - 16; 0x80 to 0xBF a 16-bit value from the next
//   two bytes, 0xC0 to 0xDF a 32-bit one from the next four, 0xE0 and up a value from
//   kSpecialNumbers. texts: a length byte (0xFF: 255 + next byte % 46, so up to 300
//   bytes), then the bytes.
//
// Checked after every call: exactly one result, before the outputs; a result that is a
// CfResult (CFERROR: the last error); last_error as each result leaves it; nothing on
// the line for the results that send nothing; outputs stored only into by-reference
// arguments of their kind, texts terminated within their 256-byte buffer; the port
// closed, its interrupt unhooked and the PIC and the interrupt flag as before; and, until
// a printer fault is injected, a printer that neither refuses nor drops anything the
// driver sends, whatever the host passed.
//
// The same calls and printer events also go through the C interface, to a session of
// libfpdrv of its own (texts as code page 852 bytes). While every argument can be given
// as a value of the interface (a kind with both the number and the text bit cannot), the
// two run in lockstep: the same status, result, outputs and bytes on the line, at the same
// virtual times. After that the library's session is still driven, and must answer every
// call.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "driver/common/result.h"
#include "driver/host/catalogue.h"
#include "driver/host/host_args.h"
#include "driver/link/command_bytes.h"
#include "driver/link/transport.h"
#include "emu/emulated_pc.h"
#include "fpdrv/fpdrv.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "machine/virtual_machine.h"

namespace {

using namespace fpdrv;

constexpr std::size_t kMaxInputBytes = 16384;
constexpr int kMaxCalls = 64;
constexpr int kMaxRawArgs = 20;     // a few more than any host function takes
constexpr int kMaxProbedArgs = 17;  // the most any host function takes
constexpr std::size_t kHostTextBuffer = 256;
constexpr std::int32_t kSecondsPerDay = 86400;

constexpr std::int32_t kSpecialNumbers[] = {
    0,      1,      -1,      2,       3,     4,      5,     9,     10,         12,
    23,     59,     60,      99,      100,   255,    256,   999,   1000,       9999,
    99999,  999999, 1000000, 9999999, 32767, -32768, 65535, 65536, 2147483647, -2147483647 - 1,
    123456, 3000};

// Bytes that are status reads only (ESC and the command of a status byte, 0 to 3).
bool only_status_queries(const std::vector<std::uint8_t>& bytes) {
  constexpr std::array<std::uint8_t, 4> kStatusReads = {cmd::kStatus0, cmd::kStatus1, cmd::kStatus2,
                                                        cmd::kStatus3};
  if (bytes.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    if (bytes[i] != ESC ||
        std::find(kStatusReads.begin(), kStatusReads.end(), bytes[i + 1]) == kStatusReads.end())
      return false;
  }
  return true;
}

// FPDRV_FUZZ_TRACE=1 in the environment prints every call and its result.
bool tracing() {
  static const bool on = std::getenv("FPDRV_FUZZ_TRACE") != nullptr;
  return on;
}

// The codes the driver knows: 0x101 to 0x103, 0x201 to 0x206 and 0x301 to 0x310.
bool is_known_error(ErrorCode code) {
  constexpr std::array<int, 4> kLastInClass = {0, 0x03, 0x06, 0x10};
  const int error_class = code >> 8;
  const int number = code & 0xFF;
  return error_class >= 1 && error_class <= 3 && number >= 1 &&
         number <= kLastInClass[static_cast<std::size_t>(error_class)];
}

struct HostValue {
  std::uint16_t kind = 0;
  std::int32_t number = 0;
  std::string text;
};

// ---------------------------------------------------------------------------------------
// Argument classes, learned from the binding itself: a host that says yes to every kind
// test shows, by what the function then fetches and stores, what each argument is.

enum class Role : std::uint8_t {
  number16,
  number32,
  text,
  out_number16,
  out_number32,
  inout_number32,
  out_text
};

struct Signature {
  std::vector<Role> roles;
};

class ProbeHost final : public HostArgs {
 public:
  explicit ProbeHost(int count) : count_(count) {}
  std::int16_t arg_count() override { return static_cast<std::int16_t>(count_); }
  std::uint16_t arg_kind(std::int16_t n) override {
    kind_asked = true;
    (void)slot(n);
    return 0xFFFF;  // every kind bit: each test passes
  }
  const char* arg_text(std::int16_t n) override {
    slot(n).fetched_text = true;
    return "";
  }
  std::int16_t arg_int16(std::int16_t n) override {
    slot(n).fetched16 = true;
    return 0;
  }
  std::int32_t arg_int32(std::int16_t n) override {
    slot(n).fetched32 = true;
    return 0;
  }
  void return_number(std::int16_t) override {}
  void store_int16(std::int16_t, std::int16_t n) override { slot(n).stored16 = true; }
  void store_int32(std::int32_t, std::int16_t n) override { slot(n).stored32 = true; }
  void store_text(const char*, std::int16_t n) override { slot(n).stored_text = true; }

  Signature signature() const {
    Signature signature;
    for (int n = 0; n < count_; ++n)
      signature.roles.push_back(role_of(uses_[static_cast<std::size_t>(n)]));
    return signature;
  }

  bool kind_asked = false;

 private:
  struct Use {
    bool fetched16 = false, fetched32 = false, fetched_text = false;
    bool stored16 = false, stored32 = false, stored_text = false;
  };
  // Fetched as 16 bits, 32 bits or text: an input (fetched and stored: in-out); only
  // stored: an output.
  static Role role_of(const Use& use) {
    if (use.fetched16) return Role::number16;
    if (use.fetched32) return use.stored32 ? Role::inout_number32 : Role::number32;
    if (use.fetched_text) return Role::text;
    if (use.stored16) return Role::out_number16;
    if (use.stored_text) return Role::out_text;
    return Role::out_number32;
  }
  Use& slot(std::int16_t n) {
    static Use ignored;
    if (n < 1 || n > count_) return ignored;
    return uses_[static_cast<std::size_t>(n - 1)];
  }
  int count_;
  std::array<Use, kMaxProbedArgs> uses_{};
};

// One signature per catalogue row, learned once on a driver of its own (without a
// session, so the operations stop at their guards or their argument checks).
const std::vector<Signature>& signatures() {
  static const std::vector<Signature> all = [] {
    std::vector<Signature> learned(host_function_count());
    emu::EmulatedPc pc;
    Driver driver(pc);
    for (std::size_t i = 0; i < host_function_count(); ++i) {
      for (int count = 1; count <= kMaxProbedArgs; ++count) {
        ProbeHost probe(count);
        call_host_function(driver, host_function_at(i), probe);
        if (probe.kind_asked) {
          learned[i] = probe.signature();
          break;
        }
      }
    }
    // Should the binding ever stop answering this way, say so rather than fuzz less.
    for (std::size_t i = 0; i < host_function_count(); ++i) {
      if (host_function_name(host_function_at(i)) == "CFSTART") {
        FUZZ_CHECK(learned[i].roles.size() == 16, "the argument classes of CFSTART not learned");
      }
    }
    return learned;
  }();
  return all;
}

// ---------------------------------------------------------------------------------------
// The host runtime of the fuzzed calls, checking how the binding uses it.

class CheckingHost final : public HostArgs {
 public:
  CheckingHost(std::string_view function, std::vector<HostValue> values)
      : function_(function), args_(std::move(values)) {}

  std::int16_t arg_count() override { return static_cast<std::int16_t>(args_.size()); }
  std::uint16_t arg_kind(std::int16_t n) override { return valid(n) ? at(n).kind : 0; }
  const char* arg_text(std::int16_t n) override {
    ++fetches;
    return valid(n) ? at(n).text.c_str() : "";
  }
  std::int16_t arg_int16(std::int16_t n) override {
    ++fetches;
    return valid(n) ? static_cast<std::int16_t>(at(n).number) : 0;
  }
  std::int32_t arg_int32(std::int16_t n) override {
    ++fetches;
    return valid(n) ? at(n).number : 0;
  }
  void return_number(std::int16_t value) override {
    ++results;
    result = value;
  }
  void store_int16(std::int16_t value, std::int16_t n) override {
    if (check_store(n, KIND_NUMBER, "store_int16")) at(n).number = value;
  }
  void store_int32(std::int32_t value, std::int16_t n) override {
    if (check_store(n, KIND_NUMBER, "store_int32")) at(n).number = value;
  }
  void store_text(const char* text, std::int16_t n) override {
    FUZZ_CHECK(text != nullptr, name() + " store_text of a null text");
    if (text == nullptr) return;
    // The text comes from a 256-byte buffer of the call: its end must lie inside it.
    const bool terminated = std::memchr(text, '\0', kHostTextBuffer) != nullptr;
    FUZZ_CHECK(terminated, name() + " store_text of a text not ended within 256 bytes");
    if (check_store(n, KIND_TEXT, "store_text") && terminated) at(n).text = text;
  }

  // An argument as the call left it (its outputs stored).
  const HostValue& arg(std::int16_t n) const { return args_[static_cast<std::size_t>(n - 1)]; }

  int results = 0;
  int fetches = 0;
  int stores = 0;
  std::int16_t result = 0;

 private:
  std::string name() const { return std::string(function_); }
  bool valid(std::int16_t n) const { return n >= 1 && static_cast<std::size_t>(n) <= args_.size(); }
  HostValue& at(std::int16_t n) { return args_[static_cast<std::size_t>(n - 1)]; }

  bool check_store(std::int16_t n, std::uint16_t kind, const char* what) {
    ++stores;
    FUZZ_CHECK(results == 1, name() + " " + what + " before its result");
    FUZZ_CHECK(valid(n), name() + " " + what + " into argument " + std::to_string(n) + " of " +
                             std::to_string(args_.size()));
    if (!valid(n)) return false;
    const std::uint16_t held = at(n).kind;
    const bool fits = (held & KIND_BY_REF) != 0 && (held & kind) != 0;
    FUZZ_CHECK(fits, name() + " " + what + " into argument " + std::to_string(n) + " of kind " +
                         std::to_string(held));
    return fits;
  }

  std::string_view function_;
  std::vector<HostValue> args_;
};

// ---------------------------------------------------------------------------------------

// What can happen between two calls: a fault of the printer (it then no longer behaves
// as a healthy printer would), a change of its settings, or time passing. Each is applied
// to the harness's machine and, through the C interface, to the library's session; the
// interface's answers are collected in `status`.
using Machine = machine::VirtualMachine;
using More = fuzz::FuzzInput;
using Api = fpdrv_session*;

struct Applied {
  fpdrv_status status = FPDRV_OK;
  void operator+=(fpdrv_status s) {
    if (s != FPDRV_OK) status = s;
  }
};

// A fault plan through the C interface, its fields from the input and some of them out
// of range: the library must refuse exactly the plans the printer would refuse (and any
// field out of range), and the harness's printer gets each plan the library took.
void arm_fault_plan(Machine& m, Api a, std::uint8_t p, More& more) {
  fpdrv_fault_plan plan;
  fpdrv_fault_plan_init(&plan);
  plan.target = p % 4;  // 3 is no target
  plan.command = more.byte();
  plan.occurrence = more.byte() % 4;  // 0 is no occurrence
  plan.point = more.byte() % 5;       // 4 is no point
  plan.reply_byte = more.byte() % 12;
  plan.action = more.byte() % 12;  // 11 is no action
  plan.amount = more.byte() * 50U;
  plan.byte_count = more.byte() % 3;
  for (std::uint32_t i = 0; i < plan.byte_count; ++i) plan.bytes[i] = more.byte();
  const fpdrv_status status = fpdrv_printer_arm_fault(a, &plan);
  if (plan.target > 2 || plan.occurrence < 1 || plan.point > 3 || plan.action > 10) {
    FUZZ_CHECK(status == FPDRV_ERR_INVALID_ARGUMENT, "a plan out of range was armed");
    return;
  }
  printer::FaultPlan same;
  same.target = static_cast<printer::FaultTarget>(plan.target);
  same.command = static_cast<std::uint8_t>(plan.command);
  same.occurrence = plan.occurrence;
  same.point = static_cast<printer::FaultPoint>(plan.point);
  same.reply_byte = plan.reply_byte;
  same.action = static_cast<printer::FaultAction>(plan.action);
  same.amount = plan.amount;
  same.bytes.assign(plan.bytes, plan.bytes + plan.byte_count);
  const bool armed = !m.printer.arm_fault(same).has_value();
  FUZZ_CHECK(armed == (status == FPDRV_OK),
             std::string("the library and the printer disagree on a plan: ") +
                 printer::describe(same) + ": " + fpdrv_strerror(status));
}

struct PrinterEvent {
  bool disturbs;
  void (*apply)(Machine& machine, Api api, Applied& status, std::uint8_t p, More& more);
};

constexpr PrinterEvent kPrinterEvents[] = {
    {true,
     [](Machine& m, Api a, Applied& r, std::uint8_t p, More&) {
       m.printer.set_silent(p & 1);
       r += fpdrv_printer_set_silent(a, p & 1);
     }},
    {true,
     [](Machine& m, Api a, Applied& r, std::uint8_t p, More&) {
       m.printer.set_nak(p, true);
       r += fpdrv_printer_set_nak(a, p, 1);
     }},
    {false,
     [](Machine& m, Api a, Applied& r, std::uint8_t p, More&) {
       m.printer.set_nak(p, false);
       r += fpdrv_printer_set_nak(a, p, 0);
     }},
    {true,
     [](Machine& m, Api a, Applied& r, std::uint8_t p, More&) {
       m.printer.set_paper_out(p & 1);
       r += fpdrv_printer_set_paper_out(a, p & 1);
     }},
    {true,
     [](Machine& m, Api a, Applied& r, std::uint8_t p, More&) {
       m.printer.set_cts(p & 1);
       r += fpdrv_printer_set_cts(a, p & 1);
     }},
    {true,
     [](Machine& m, Api a, Applied& r, std::uint8_t p, More& more) {
       if ((p & 0x80) == 0) {
         m.printer.refuse_next_item();
         r += fpdrv_printer_refuse_next_item(a);
         return;
       }
       arm_fault_plan(m, a, p, more);
     }},
    {true,
     [](Machine& m, Api a, Applied& r, std::uint8_t p, More&) {
       m.printer.garble_next(p % 8);
       r += fpdrv_printer_garble_next(a, p % 8);
     }},
    {true,
     [](Machine& m, Api a, Applied& r, std::uint8_t p, More&) {
       m.printer.shorten_next_reply(p % 12);
       r += fpdrv_printer_shorten_next_reply(a, p % 12);
     }},
    {true,
     [](Machine& m, Api a, Applied& r, std::uint8_t p, More& more) {
       if (p & 4) {
         (void)m.printer.release_status(p & 3);
         r += fpdrv_printer_release_status(a, p & 3);
       } else {
         const std::uint8_t value = more.byte();
         (void)m.printer.force_status(p & 3, value);
         r += fpdrv_printer_force_status(a, p & 3, value);
       }
     }},
    {false,
     [](Machine& m, Api a, Applied& r, std::uint8_t p, More&) {
       m.pc.advance(p * 100 * emu::kMillisecond);
       r += fpdrv_virtual_wait(a, p * 100U);
     }},
    {false,
     [](Machine& m, Api a, Applied& r, std::uint8_t p, More&) {
       (void)m.printer.set_drawer_closed(p % 3 + 1, p & 0x80);
       r += fpdrv_printer_set_drawer_closed(a, p % 3 + 1, p & 0x80);
     }},
    {true,
     [](Machine& m, Api a, Applied& r, std::uint8_t p, More&) {
       m.printer.set_pending_at_startup(p & 1 ? printer::Pending::shift
                                              : printer::Pending::transaction);
       r += fpdrv_printer_set_pending_at_startup(
           a, p & 1 ? FPDRV_PENDING_SHIFT : FPDRV_PENDING_TRANSACTION);
     }},
    {false,
     [](Machine& m, Api a, Applied& r, std::uint8_t p, More&) {
       m.printer.set_print_time_all(p * 250 * emu::kMillisecond);
       for (int job = 0; job < static_cast<int>(printer::kPrintJobCount); ++job) {
         r += fpdrv_printer_set_job_print_time(a, job, p * 250U);
       }
     }},
    {true,
     [](Machine& m, Api a, Applied& r, std::uint8_t p, More&) {
       m.printer.set_display_kind(static_cast<printer::DisplayKind>(p % 3 + 1));
       r += fpdrv_printer_set_display_kind(a, p % 3 + 1);
     }},
    {true,
     [](Machine& m, Api a, Applied& r, std::uint8_t p, More&) {
       m.printer.set_condition(static_cast<printer::Condition>(p % 12), p & 0x80);
       r += fpdrv_printer_set_condition(a, p % 12, p & 0x80);
     }},
    {true,
     [](Machine& m, Api a, Applied& r, std::uint8_t p, More& more) {
       const std::uint8_t b = more.byte(), c = more.byte(), d = more.byte();
       m.printer.set_tax_rates({p, b, c, d});
       r += fpdrv_printer_set_tax_rates(a, p, b, c, d);
     }},
};

// The library's session of the harness, and the bytes on its line since the last call.
class LibraryLane {
 public:
  LibraryLane(int com_port, std::int32_t pc_time_of_day) {
    fpdrv_options options;
    fpdrv_options_init(&options);
    options.com_port = com_port;
    options.text_encoding = FPDRV_TEXT_CP852;
    options.set_printer_clock = 1;  // the virtual printer's own start: 2025-01-01 12:00
    options.pc_time_of_day = pc_time_of_day;
    FUZZ_CHECK(fpdrv_open_virtual(&session_, &options) == FPDRV_OK, "the library's session");
    FUZZ_CHECK(fpdrv_set_wire_callback(session_, &LibraryLane::on_byte, this) == FPDRV_OK,
               "the library's wire callback");
  }
  ~LibraryLane() { FUZZ_CHECK(fpdrv_close(session_) == FPDRV_OK, "closing the library's session"); }
  LibraryLane(const LibraryLane&) = delete;
  LibraryLane& operator=(const LibraryLane&) = delete;

  fpdrv_session* session() const { return session_; }
  std::vector<machine::WireByte> wire;

 private:
  static void on_byte(void* lane, int direction, std::uint8_t byte, std::int64_t at) {
    static_cast<LibraryLane*>(lane)->wire.push_back({direction == FPDRV_TO_PRINTER
                                                         ? emu::LineDirection::to_peer
                                                         : emu::LineDirection::from_peer,
                                                     byte, at});
  }
  fpdrv_session* session_ = nullptr;
};

// A host value as a value of the C interface; none for a kind the interface has no
// value for. The binding looks only at the number, text and by-reference bits.
std::optional<fpdrv_value> library_value(const HostValue& host) {
  const bool number = (host.kind & KIND_NUMBER) != 0;
  const bool text = (host.kind & KIND_TEXT) != 0;
  if (number && text) return std::nullopt;
  fpdrv_value value = fpdrv_nil();
  if (number) value = fpdrv_number(host.number);
  if (text) {
    value = fpdrv_text(nullptr);
    value.text = host.text.data();
    value.length = host.text.size();
  }
  value.by_ref = (host.kind & KIND_BY_REF) != 0;
  return value;
}

class HostCallHarness {
 public:
  explicit HostCallHarness(fuzz::FuzzInput& input)
      : input_(input),
        header_(input.byte()),
        machine_(1 + (header_ & 3)),
        library_(1 + (header_ & 3), header_ & 8 ? kSecondsPerDay - 3 : 12 * 3600) {
    if (header_ & 8) machine_.pc.set_time_of_day(emu::kDay - 3 * emu::kSecond);
    imr_ = machine_.pc.pic().imr();
    for (std::uint8_t v = 0; v < vectors_.size(); ++v) vectors_[v] = machine_.pc.vector(0x08 + v);
  }

  void run() {
    if (header_ & 4) start_session();
    for (int calls = 0; calls < kMaxCalls && !input_.empty();) {
      const std::uint8_t op = input_.byte();
      if (op >= 0xF0) {
        apply_event(op & 0x0F, input_.byte());
        continue;
      }
      const std::size_t index = op % host_function_count();
      call(host_function_at(index), arguments_for(index, input_.byte()));
      ++calls;
    }
  }

 private:
  std::int32_t number() {
    const std::uint8_t b = input_.byte();
    if (b < 0x80) return b - 16;
    if (b < 0xC0) return static_cast<std::int16_t>(input_.u16());
    if (b < 0xE0) return static_cast<std::int32_t>(input_.u32());
    return kSpecialNumbers[(b - 0xE0) % std::size(kSpecialNumbers)];
  }

  std::string text() {
    std::size_t length = input_.byte();
    if (length == 0xFF) length = 255 + input_.byte() % 46;
    return input_.bytes(length);
  }

  HostValue value_of_kind(std::uint16_t kind) {
    HostValue value;
    value.kind = kind;
    if (kind & KIND_NUMBER) value.number = number();
    if (kind & KIND_TEXT) value.text = text();
    return value;
  }

  HostValue raw_value() {
    static constexpr std::uint16_t kKinds[] = {0,
                                               KIND_NUMBER,
                                               KIND_TEXT,
                                               KIND_NUMBER | KIND_BY_REF,
                                               KIND_TEXT | KIND_BY_REF,
                                               KIND_BY_REF,
                                               0,  // any 16 bits from the input
                                               KIND_NUMBER | KIND_TEXT | 0x80};
    const std::uint8_t choice = input_.byte() % std::size(kKinds);
    return value_of_kind(choice == 6 ? input_.u16() : kKinds[choice]);
  }

  // Inputs may come by reference as well: the binding tests only their kind bit.
  HostValue value_for(Role role, bool inputs_by_ref) {
    const std::uint16_t maybe_by_ref = inputs_by_ref ? KIND_BY_REF : 0;
    switch (role) {
      case Role::number16:
      case Role::number32:
        return value_of_kind(KIND_NUMBER | maybe_by_ref);
      case Role::text:
        return value_of_kind(KIND_TEXT | maybe_by_ref);
      case Role::out_number16:
      case Role::out_number32:
      case Role::inout_number32:
        return value_of_kind(KIND_NUMBER | KIND_BY_REF);
      case Role::out_text:
        return value_of_kind(KIND_TEXT | KIND_BY_REF);
    }
    return {};
  }

  std::vector<HostValue> arguments_for(std::size_t index, std::uint8_t shape) {
    std::vector<HostValue> values;
    if (shape & 0x80) {
      for (Role role : signatures()[index].roles) values.push_back(value_for(role, shape & 0x20));
      if ((shape & 0x40) && !values.empty()) {
        values[input_.byte() % values.size()] = raw_value();
      }
      return values;
    }
    const int count = shape % (kMaxRawArgs + 1);
    for (int i = 0; i < count; ++i) values.push_back(raw_value());
    return values;
  }

  void start_session() {
    std::vector<HostValue> values(16);
    const std::array<int, 4> text_arguments = {0, 5, 6, 15};
    for (std::size_t i = 0; i < values.size(); ++i) values[i].kind = KIND_NUMBER;
    for (int i : text_arguments) values[static_cast<std::size_t>(i)].kind = KIND_TEXT;
    values[2].number = 1 + (header_ & 3);
    const HostFunction* start = find_host_function("CFSTART");
    FUZZ_CHECK(start != nullptr, "no CFSTART in the catalogue");
    if (start != nullptr) call(*start, std::move(values));
  }

  // 0xF0 to 0xFF: the printer misbehaves, or time passes, between two calls.
  void apply_event(std::uint8_t event, std::uint8_t p) {
    const PrinterEvent& chosen = kPrinterEvents[event % std::size(kPrinterEvents)];
    if (tracing()) std::fprintf(stderr, "event %d (%d)\n", event, p);
    Applied applied;
    chosen.apply(machine_, library_.session(), applied, p, input_);
    FUZZ_CHECK(applied.status == FPDRV_OK,
               "printer event " + std::to_string(event) +
                   " through the library: " + fpdrv_strerror(applied.status));
    disturbed_ = disturbed_ || chosen.disturbs;
  }

  // The call, its last error and the bytes on the line, at what time.
  void trace(const std::string& what, const std::vector<HostValue>& values) const {
    std::fprintf(stderr, "%s (last error %d)\n", what.c_str(), machine_.driver.state.last_error);
    for (const HostValue& value : values) {
      std::fprintf(stderr, "  arg kind 0x%X number %d text %zu bytes\n", value.kind,
                   static_cast<int>(value.number), value.text.size());
    }
    for (const machine::WireByte& byte : machine_.wire()) {
      std::fprintf(stderr, "  %s %02X at %lld us\n",
                   byte.direction == emu::LineDirection::to_peer ? ">" : "<", byte.byte,
                   static_cast<long long>(byte.at / emu::kMicrosecond));
    }
  }

  void call(const HostFunction& function, std::vector<HostValue> values) {
    const std::string_view name = host_function_name(function);
    const ErrorCode error_before = machine_.driver.state.last_error;
    const bool doubt_before = machine_.driver.state.unsettled != 0;
    machine_.clear_wire();
    library_.wire.clear();

    // The library's values point into `passed`, which nothing changes.
    const std::vector<HostValue> passed = values;
    std::vector<fpdrv_value> library_values;
    for (const HostValue& value : passed) {
      if (const auto converted = library_value(value)) {
        library_values.push_back(*converted);
      } else {
        lockstep_ = false;
        library_values.push_back(fpdrv_nil());
      }
    }
    CheckingHost host(name, std::move(values));
    call_host_function(machine_.driver, function, host);
    check_library(name, host, passed, library_values);

    const std::string what = std::string(name) + " -> " + std::to_string(host.result);
    if (tracing()) trace(what, passed);
    const ErrorCode error = machine_.driver.state.last_error;
    const std::string with_error = what + ", last error " + std::to_string(error);
    FUZZ_CHECK(host.results == 1,
               std::string(name) + " gave " + std::to_string(host.results) + " results");

    const bool sent = !machine_.sent_by_pc().empty();
    const CfResult r = host.result;
    if (name == "CFERROR") {
      FUZZ_CHECK(r == error_before && error == error_before, with_error);
      FUZZ_CHECK(!sent && host.fetches == 0 && host.stores == 0, "CFERROR did more than answer");
    } else {
      FUZZ_CHECK(r >= CFR_NOT_NOW && r <= CFR_NOTHING_DONE, what);
      if (name == "CFPARMESSA") {
        // It describes a code and leaves the last error alone.
        FUZZ_CHECK(r == CFR_FAILED ? error == CFE_OUT_OF_RANGE : error == error_before, with_error);
      } else if (r == CFR_FAILED) {
        FUZZ_CHECK(error != CFE_NONE && is_known_error(error), with_error);
      } else if (r == CFR_NOT_NOW) {
        FUZZ_CHECK(error == CFE_RECEIPT_OPEN || error == CFE_OTHER, with_error);
      } else {
        FUZZ_CHECK(error == CFE_NONE, with_error);
      }
      // A fixed answer sends nothing. Any other call that does nothing may first ask the
      // status bytes that settle a doubt an earlier call left, and no more.
      const std::vector<std::uint8_t> bytes = machine_.sent_by_pc();
      if (host_function_printer_use(function) == PrinterUse::never) {
        FUZZ_CHECK(!sent, what + " is a fixed answer but bytes were sent");
      } else if (r == CFR_NOTHING_DONE || r == CFR_UNSUPPORTED || r == CFR_NO_SESSION) {
        FUZZ_CHECK(!sent || (doubt_before && only_status_queries(bytes)),
                   what + " but bytes were sent");
      }
    }

    if (!disturbed_) {
      // The journal keeps its newest entries only, so the new ones are found by time.
      const auto& journal = machine_.printer.journal();
      for (std::size_t i = journal.size(); i > 0 && journal[i - 1].at >= journal_seen_until_; --i) {
        const printer::JournalEntry& entry = journal[i - 1];
        FUZZ_CHECK(entry.kind != printer::JournalKind::dropped &&
                       entry.kind != printer::JournalKind::refused,
                   what + ": a healthy printer journals \"" + entry.text + "\"");
      }
    }
    journal_seen_until_ = machine_.pc.now();

    // The port is opened for one command at a time and always released.
    FUZZ_CHECK(machine_.driver.serial.ring.is_open == 0, std::string(name) + " left the port open");
    FUZZ_CHECK(machine_.pc.interrupts_enabled(), std::string(name) + " left interrupts disabled");
    FUZZ_CHECK(machine_.pc.pic().imr() == imr_, std::string(name) + " changed the PIC mask");
    FUZZ_CHECK(machine_.pc.pic().isr() == 0, std::string(name) + " left an interrupt in service");
    for (std::uint8_t v = 0; v < vectors_.size(); ++v) {
      FUZZ_CHECK(
          machine_.pc.vector(0x08 + v) == vectors_[v],
          std::string(name) + " left interrupt vector " + std::to_string(0x08 + v) + " hooked");
    }
  }

  // The same call through the C interface: in lockstep, the same result, outputs and
  // bytes on the line.
  void check_library(std::string_view name, const CheckingHost& host,
                     const std::vector<HostValue>& passed, std::vector<fpdrv_value>& values) {
    const std::string function(name);
    int result = 0;
    const fpdrv_status status =
        fpdrv_call(library_.session(), function.c_str(), values.data(), values.size(), &result);
    FUZZ_CHECK(status == FPDRV_OK, function + " through the library: " + fpdrv_strerror(status) +
                                       " (" + fpdrv_last_detail(library_.session()) + ")");
    if (!lockstep_ || status != FPDRV_OK) return;
    FUZZ_CHECK(result == host.result, function + " through the library gave " +
                                          std::to_string(result) + ", not " +
                                          std::to_string(host.result));
    for (std::size_t i = 0; i < values.size(); ++i) {
      const HostValue& stored = host.arg(static_cast<std::int16_t>(i + 1));
      const fpdrv_value& v = values[i];
      if (v.kind == FPDRV_NUMBER) {
        FUZZ_CHECK(v.number == stored.number && (passed[i].kind & KIND_NUMBER) != 0,
                   function + " argument " + std::to_string(i + 1) + ": the library's output " +
                       std::to_string(v.number) + ", the host's " + std::to_string(stored.number));
      } else if (v.kind == FPDRV_TEXT) {
        FUZZ_CHECK(std::string_view(v.text, v.length) == stored.text,
                   function + " argument " + std::to_string(i + 1) + ": another text output");
      }
    }
    const auto& wire = machine_.wire();
    bool same = wire.size() == library_.wire.size();
    for (std::size_t i = 0; same && i < wire.size(); ++i) {
      const machine::WireByte& a = wire[i];
      const machine::WireByte& b = library_.wire[i];
      same = a.direction == b.direction && a.byte == b.byte && a.at == b.at;
    }
    FUZZ_CHECK(same, function + " through the library: other bytes on the line (" +
                         std::to_string(library_.wire.size()) + " against " +
                         std::to_string(wire.size()) + ")");
  }

  fuzz::FuzzInput& input_;
  std::uint8_t header_;
  machine::VirtualMachine machine_;
  LibraryLane library_;
  bool lockstep_ = true;  // every argument so far had a value in the C interface
  std::uint8_t imr_ = 0;
  std::array<InterruptHandler, 8> vectors_{};
  bool disturbed_ = false;             // a printer fault was injected
  emu::Nanos journal_seen_until_ = 0;  // entries made before this time have been checked
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fpdrv::fuzz::FuzzInput input(data, std::min(size, kMaxInputBytes));
  HostCallHarness harness(input);
  harness.run();
  return 0;
}
