// A host runtime for tests: arguments given as values, every HostArgs call logged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "driver/host/host_args.h"

namespace fpdrv::testing {

// Nothing ties kind to the payload: a value built with txt still has number 0, and FakeHost hands
// that out when asked for an integer.
struct HostValue {
  std::uint16_t kind = 0;
  std::int32_t number = 0;
  std::string text;

  static HostValue num(std::int32_t v) { return {KIND_NUMBER, v, {}}; }
  static HostValue txt(std::string t) { return {KIND_TEXT, 0, std::move(t)}; }
  static HostValue ref_num(std::int32_t v = 0) { return {KIND_NUMBER | KIND_BY_REF, v, {}}; }
  static HostValue ref_txt(std::string t = "") {
    return {KIND_TEXT | KIND_BY_REF, 0, std::move(t)};
  }
  static HostValue nil() { return {0, 0, {}}; }
};

// Arguments are numbered from 1. A call with a number outside 1 to args.size() is still logged,
// but reads give 0 or an empty string and stores change nothing.
class FakeHost : public HostArgs {
 public:
  explicit FakeHost(std::vector<HostValue> values) : args(std::move(values)) {}

  std::int16_t arg_count() override {
    log.push_back("count");
    return static_cast<std::int16_t>(args.size());
  }
  std::uint16_t arg_kind(std::int16_t n) override {
    log.push_back("kind " + std::to_string(n));
    return valid(n) ? at(n).kind : 0;
  }
  const char* arg_text(std::int16_t n) override {
    log.push_back("text " + std::to_string(n));
    // The pointer leads into the stored string, so it can go stale once that argument's text
    // changes.
    return valid(n) ? at(n).text.c_str() : "";
  }
  std::int16_t arg_int16(std::int16_t n) override {
    log.push_back("int16 " + std::to_string(n));
    // The cast keeps the low 16 bits: 70000 reads as 4464 here and as 70000 through arg_int32.
    return valid(n) ? static_cast<std::int16_t>(at(n).number) : 0;
  }
  std::int32_t arg_int32(std::int16_t n) override {
    log.push_back("int32 " + std::to_string(n));
    return valid(n) ? at(n).number : 0;
  }
  void return_number(std::int16_t value) override {
    log.push_back("return " + std::to_string(value));
    result = value;
  }
  void store_int16(std::int16_t value, std::int16_t n) override {
    // The entry has the argument number before the value, the reverse of the parameters:
    // store_int16(7, 2) logs "store16 2 7".
    log.push_back("store16 " + std::to_string(n) + " " + std::to_string(value));
    if (valid(n)) at(n).number = value;
  }
  void store_int32(std::int32_t value, std::int16_t n) override {
    log.push_back("store32 " + std::to_string(n) + " " + std::to_string(value));
    if (valid(n)) at(n).number = value;
  }
  void store_text(const char* text, std::int16_t n) override {
    log.push_back("storetext " + std::to_string(n));
    if (valid(n)) at(n).text = text;
  }

  // Log entries that start with prefix.
  std::vector<std::string> calls(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& entry : log) {
      // rfind from position 0 can match only at the start, so "store" finds the store16, store32
      // and storetext entries.
      if (entry.rfind(prefix, 0) == 0) out.push_back(entry);
    }
    return out;
  }

  std::vector<HostValue> args;
  std::vector<std::string> log;
  // Empty until return_number is called, which tells no result from a result of 0; a later call
  // overwrites it.
  std::optional<std::int16_t> result;

 private:
  bool valid(std::int16_t n) const { return n >= 1 && static_cast<std::size_t>(n) <= args.size(); }
  HostValue& at(std::int16_t n) { return args[static_cast<std::size_t>(n - 1)]; }
};

}  // namespace fpdrv::testing
