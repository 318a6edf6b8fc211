// A host runtime for benchmarks that allocates nothing while a call runs: arguments are
// fixed records, by-reference texts are stored into fixed buffers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "driver/host/catalogue.h"
#include "driver/host/host_args.h"

namespace fpdrv::bench {

// The text lives inside the record rather than in a string, so building or copying an argument
// never touches the heap and cannot disturb the allocation counts.
struct BenchArg {
  std::uint16_t kind = 0;
  std::int32_t number = 0;
  std::array<char, 256> text{};

  static BenchArg num(std::int32_t value) {
    BenchArg arg;
    arg.kind = KIND_NUMBER;
    arg.number = value;
    return arg;
  }
  // Longer text is cut so that the last byte of the zero-filled buffer stays as terminator: of 300
  // characters, 255 are copied.
  static BenchArg txt(std::string_view value, std::uint16_t extra_kind = 0) {
    BenchArg arg;
    arg.kind = static_cast<std::uint16_t>(KIND_TEXT | extra_kind);
    const std::size_t n = value.size() < arg.text.size() ? value.size() : arg.text.size() - 1;
    for (std::size_t i = 0; i < n; ++i) arg.text[i] = value[i];
    return arg;
  }
  static BenchArg ref_num() {
    BenchArg arg;
    arg.kind = KIND_NUMBER | KIND_BY_REF;
    return arg;
  }
  static BenchArg ref_txt() { return txt("", KIND_BY_REF); }
};

// Arguments are numbered from 1. Stores overwrite the held arguments, so a host reused for another
// call presents the values left by the previous one. Positions out of range read as zero or empty
// text, and stores to them are dropped.
class BenchHost final : public HostArgs {
 public:
  // The list must not hold more arguments than args_ has room for.
  BenchHost(std::initializer_list<BenchArg> args) {
    for (const BenchArg& arg : args) args_[count_++] = arg;
  }

  std::int16_t arg_count() override { return count_; }
  std::uint16_t arg_kind(std::int16_t n) override { return valid(n) ? at(n).kind : 0; }
  const char* arg_text(std::int16_t n) override { return valid(n) ? at(n).text.data() : ""; }
  std::int16_t arg_int16(std::int16_t n) override {
    // Narrowing keeps the low 16 bits, so an amount such as 200000 would read as 3392 here; it has
    // to be fetched through arg_int32.
    return valid(n) ? static_cast<std::int16_t>(at(n).number) : 0;
  }
  std::int32_t arg_int32(std::int16_t n) override { return valid(n) ? at(n).number : 0; }
  void return_number(std::int16_t value) override { result = value; }
  void store_int16(std::int16_t value, std::int16_t n) override {
    // Only the position is checked, not the kind: a number is stored even where the argument was
    // passed by value.
    if (valid(n)) at(n).number = value;
  }
  void store_int32(std::int32_t value, std::int16_t n) override {
    if (valid(n)) at(n).number = value;
  }
  void store_text(const char* text, std::int16_t n) override {
    if (!valid(n)) return;
    std::size_t i = 0;
    // Stops at 255 characters at the latest, which leaves room for the terminator. Bytes of a
    // longer earlier text remain behind it, unseen by readers of the C string.
    for (; i + 1 < at(n).text.size() && text[i] != '\0'; ++i) at(n).text[i] = text[i];
    at(n).text[i] = '\0';
  }

  std::int16_t result = 0;

 private:
  bool valid(std::int16_t n) const { return n >= 1 && n <= count_; }
  // Callers check valid(n) first; n = 0 would turn into a huge index.
  BenchArg& at(std::int16_t n) { return args_[static_cast<std::size_t>(n - 1)]; }

  std::array<BenchArg, 17> args_{};
  std::int16_t count_ = 0;
};

// Calls the host function of that name; its result.
inline std::int16_t call_host(Driver& driver, std::string_view name, BenchHost& host) {
  const HostFunction* function = find_host_function(name);
  // An unknown name yields -99 and leaves the host untouched.
  if (function == nullptr) return -99;
  call_host_function(driver, *function, host);
  return host.result;
}

// The arguments of the calls the benchmarks make.
inline BenchHost start_call() {
  return {BenchArg::txt(""), BenchArg::num(0),  BenchArg::num(1),  BenchArg::num(0),
          BenchArg::num(0),  BenchArg::txt(""), BenchArg::txt(""), BenchArg::num(0),
          BenchArg::num(0),  BenchArg::num(0),  BenchArg::num(0),  BenchArg::num(0),
          BenchArg::num(0),  BenchArg::num(0),  BenchArg::num(0),  BenchArg::txt("")};
}
inline BenchHost begin_receipt_call() {
  return {BenchArg::num(0)};
}
inline BenchHost line_call() {
  return {BenchArg::num(101), BenchArg::txt("Mleko 3,2% 1l"),
          BenchArg::txt("B"), BenchArg::txt("szt"),
          BenchArg::num(349), BenchArg::num(2000),
          BenchArg::num(-1)};
}
// Discount 5 %, transaction 42, paid 2000,00.
inline BenchHost end_receipt_call() {
  return {BenchArg::num(5), BenchArg::num(0), BenchArg::num(42), BenchArg::num(200000)};
}
inline BenchHost display_text_call() {
  return {BenchArg::txt("Mleko 3,2% 1l"), BenchArg::txt("Razem:     6,98")};
}
inline BenchHost get_time_call() {
  return {BenchArg::ref_num(), BenchArg::ref_num()};
}
inline BenchHost error_call() {
  // The empty list selects the initializer_list constructor, giving a host whose arg_count() is 0.
  return {};
}
inline BenchHost message_call() {
  return {BenchArg::num(0x202), BenchArg::ref_txt(), BenchArg::ref_txt()};
}

}  // namespace fpdrv::bench
