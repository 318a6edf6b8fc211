/*
 * Takes a host call from its raw arguments to its stored outputs. run_host_call first lets
 * check_arguments walk the list; a refusal goes to reject_call, and the operation and the outputs
 * are then left alone. Otherwise the values are fetched into a CallFrame, the operation reads and
 * writes that frame, and its result goes back before the outputs do. Host arguments count from 1
 * and the class array from 0, hence the n - 1 where a class is looked up.
 */
#include "driver/host/binding.h"

#include "driver/link/settle.h"

namespace fpdrv {

namespace {

bool is_output(ArgClass cls) {
  return cls == ArgClass::out_n16 || cls == ArgClass::out_n32 || cls == ArgClass::out_text ||
         cls == ArgClass::inout_n32;
}

bool wants_text(ArgClass cls) {
  return cls == ArgClass::text || cls == ArgClass::letter || cls == ArgClass::out_text;
}

// Copies a host text into a buffer of the call. What does not fit is cut: a text
// argument keeps its first 255 characters, a one-character argument its first.
template <std::size_t N>
void copy_host_text(std::array<char, N>& buffer, const char* source) {
  // The last character copied goes to index N - 2 at most, which leaves a place for the NUL: with
  // N = 2, "ABC" gives 'A' and the NUL. A null source gives the empty text.
  std::size_t i = 0;
  if (source != nullptr) {
    for (; i + 1 < N && source[i] != '\0'; ++i) buffer[i] = source[i];
  }
  buffer[i] = '\0';
}

}  // namespace

CallRefusal check_arguments(const ArgList& arguments, HostArgs& host) {
  const int count = arguments.count;
  const int given_count = host.arg_count();
  if (given_count != count) return {RefusalReason::argument_count, 0, given_count, 0};
  for (int n = 1; n <= count; ++n) {
    const ArgClass cls = arguments.classes[static_cast<std::size_t>(n - 1)];
    const std::uint16_t kind = host.arg_kind(static_cast<std::int16_t>(n));
    // inout_n32 is tested here too: its value is written back, so it needs a variable of the host.
    if (is_output(cls) && (kind & KIND_BY_REF) == 0) {
      return {RefusalReason::not_by_reference, n, given_count, kind};
    }
    if (wants_text(cls) ? (kind & KIND_TEXT) == 0 : (kind & KIND_NUMBER) == 0) {
      return {wants_text(cls) ? RefusalReason::not_a_text : RefusalReason::not_a_number, n,
              given_count, kind};
    }
  }
  return {};
}

void reject_call(Driver& driver, HostArgs& host) {
  driver.state.last_error = CFE_OUT_OF_RANGE;
  host.return_number(CFR_FAILED);
}

void run_host_call(Driver& driver, const ArgList& arguments, HostOperation operation,
                   HostArgs& host, PrinterUse use) {
  const int count = arguments.count;
  const auto class_of = [&](int n) { return arguments.classes[static_cast<std::size_t>(n - 1)]; };

  // Refused before the frame exists, so nothing is fetched or stored and an unsettled question of
  // an earlier call stays as it is.
  if (check_arguments(arguments, host)) return reject_call(driver, host);

  CallFrame frame;  // outputs start as 0 and the empty text
  for (int n = 1; n <= count; ++n) {
    const auto arg = static_cast<std::int16_t>(n);
    switch (class_of(n)) {
      case ArgClass::n16:
        frame.word(n) = host.arg_int16(arg);
        break;
      case ArgClass::n32:
      case ArgClass::inout_n32:
        frame.dword(n) = host.arg_int32(arg);
        break;
      case ArgClass::text:
        copy_host_text(frame.text_buffer(n), host.arg_text(arg));
        break;
      case ArgClass::letter:
        copy_host_text(frame.letter_buffer(n), host.arg_text(arg));
        break;
      case ArgClass::out_n16:
      case ArgClass::out_n32:
      case ArgClass::out_text:
        break;
    }
  }

  // What an earlier call could not learn is asked before anything else.
  if (use == PrinterUse::asks && driver.state.unsettled != 0) settle_unsettled(driver);
  host.return_number(operation(driver, frame));

  // Runs whatever the result was: where a failed operation wrote nothing, the host's variable gets
  // 0, the empty text or, for inout_n32, the value it came with.
  for (int n = 1; n <= count; ++n) {
    const auto arg = static_cast<std::int16_t>(n);
    switch (class_of(n)) {
      case ArgClass::out_n16:
        host.store_int16(*frame.out16(n), arg);
        break;
      case ArgClass::out_n32:
      case ArgClass::inout_n32:
        host.store_int32(*frame.out32(n), arg);
        break;
      case ArgClass::out_text:
        frame.text_buffer(n).back() = '\0';  // whatever the operation wrote ends here
        host.store_text(frame.out_text(n), arg);
        break;
      case ArgClass::n16:
      case ArgClass::n32:
      case ArgClass::text:
      case ArgClass::letter:
        break;
    }
  }
}

}  // namespace fpdrv
