// The one sequence every host function follows: count and kind checks, fetches, one
// driver operation, the result, then the outputs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "driver/common/host_text.h"
#include "driver/common/result.h"
#include "driver/host/host_args.h"
#include "driver/link/driver.h"

namespace fpdrv {

enum class ArgClass : std::uint8_t {
  n16,        // number, fetched as signed 16-bit
  n32,        // number, fetched as signed 32-bit
  text,       // text, copied into a 256-byte buffer
  letter,     // text, of which only the first character is handed over (0 when empty)
  out_n16,    // by-reference number, stored as signed 16-bit
  out_n32,    // by-reference number, stored as signed 32-bit
  out_text,   // by-reference text, stored from a 256-byte buffer
  inout_n32,  // by-reference number, fetched and stored as signed 32-bit
};

inline constexpr int kMaxHostArgs = 17;
using HostTextBuffer = std::array<char, kHostTextCapacity>;

// Everything one call of a host function owns, by argument number from 1; nothing
// survives the call.
class CallFrame {
 public:
  std::int16_t n16(int n) const { return word_[slot(n)]; }
  std::int32_t n32(int n) const { return dword_[slot(n)]; }
  const char* text(int n) const { return text_[slot(n)].data(); }
  char letter(int n) const { return letter_[slot(n)][0]; }
  std::int16_t* out16(int n) { return &word_[slot(n)]; }
  std::int32_t* out32(int n) { return &dword_[slot(n)]; }
  char* out_text(int n) { return text_[slot(n)].data(); }

  std::int16_t& word(int n) { return word_[slot(n)]; }
  std::int32_t& dword(int n) { return dword_[slot(n)]; }
  HostTextBuffer& text_buffer(int n) { return text_[slot(n)]; }
  std::array<char, 2>& letter_buffer(int n) { return letter_[slot(n)]; }

 private:
  static std::size_t slot(int n) { return static_cast<std::size_t>(n - 1); }
  std::array<std::int16_t, kMaxHostArgs> word_{};
  std::array<std::int32_t, kMaxHostArgs> dword_{};
  std::array<HostTextBuffer, kMaxHostArgs> text_{};
  std::array<std::array<char, 2>, kMaxHostArgs> letter_{};
};

struct ArgList {
  std::uint8_t count = 0;
  std::array<ArgClass, kMaxHostArgs> classes{};
};

template <typename... Classes>
consteval ArgList args(Classes... classes) {
  static_assert(sizeof...(classes) <= kMaxHostArgs);
  return ArgList{static_cast<std::uint8_t>(sizeof...(classes)), {classes...}};
}

// A driver operation as the binding calls it: with the fetched values and the
// output variables of the call.
using HostOperation = CfResult (*)(Driver&, CallFrame&);

// Why a call's arguments do not fit the function; the first problem found.
enum class RefusalReason : std::uint8_t {
  none,
  argument_count,    // given_count arguments, not the function's count
  not_by_reference,  // an output passed by value
  not_a_number,      // a value (or the variable of an output) that is not a number
  not_a_text,        // the same for a text
};
struct CallRefusal {
  RefusalReason reason = RefusalReason::none;
  int argument = 0;  // the argument, from 1 (not for argument_count)
  int given_count = 0;
  std::uint16_t given_kind = 0;  // the argument's HostArgs kind flags
  explicit operator bool() const { return reason != RefusalReason::none; }
};

// The check every call passes before anything is fetched: the count, then each argument's
// kind in order (an output must come by reference, then hold a value of its kind).
CallRefusal check_arguments(const ArgList& arguments, HostArgs& host);

// A bad call: last_error CFE_OUT_OF_RANGE and the result -2; nothing else happens.
void reject_call(Driver& driver, HostArgs& host);

// Whether a call may ask the printer: a fixed answer (a reserved entry point, a message
// text) never does, so it also leaves a question an earlier call could not settle for
// the next call that talks to the printer.
enum class PrinterUse : std::uint8_t { asks, never };

// Checks, fetches, calls operation once, returns its result, stores the outputs. A call
// that may ask the printer first settles what an earlier call could not learn.
void run_host_call(Driver& driver, const ArgList& arguments, HostOperation operation,
                   HostArgs& host, PrinterUse use = PrinterUse::asks);

}  // namespace fpdrv
