// The C interface's cost per host call, outside the emulator, next to the binding alone
// with a host that holds its values ready (as the console's HostCallArgs does). Both look
// the function up by name, as the console does. CFPARMESSA needs no printer (two text
// outputs); CFDSPTEXT before a session answers at once (two text inputs).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "driver/host/catalogue.h"
#include "driver/host/host_args.h"
#include "fpdrv/fpdrv.h"
#include "tests/support/counting_platform.h"

namespace fpdrv::bench {
namespace {

struct HeldValue {
  std::uint16_t kind = 0;
  std::int32_t number = 0;
  std::string text;
};

// A host whose values are ready: what a host runtime has to offer at the least.
class HeldValues final : public HostArgs {
 public:
  explicit HeldValues(std::vector<HeldValue> values) : values_(std::move(values)) {}
  std::int16_t arg_count() override { return static_cast<std::int16_t>(values_.size()); }
  std::uint16_t arg_kind(std::int16_t n) override { return at(n).kind; }
  const char* arg_text(std::int16_t n) override { return at(n).text.c_str(); }
  std::int16_t arg_int16(std::int16_t n) override {
    return static_cast<std::int16_t>(at(n).number);
  }
  std::int32_t arg_int32(std::int16_t n) override { return at(n).number; }
  void return_number(std::int16_t value) override { result = value; }
  void store_int16(std::int16_t value, std::int16_t n) override { at(n).number = value; }
  void store_int32(std::int32_t value, std::int16_t n) override { at(n).number = value; }
  void store_text(const char* text, std::int16_t n) override { at(n).text = text; }
  std::int16_t result = 0;

 private:
  HeldValue& at(std::int16_t n) { return values_[static_cast<std::size_t>(n - 1)]; }
  std::vector<HeldValue> values_;
};

struct Case {
  const char* name;
  std::vector<HeldValue> held;
  std::vector<fpdrv_value> library;
};

Case describe_error_case() {
  return {"CFPARMESSA",
          {{KIND_NUMBER, 0x202, {}},
           {KIND_TEXT | KIND_BY_REF, 0, {}},
           {KIND_TEXT | KIND_BY_REF, 0, {}}},
          {fpdrv_number(0x202), fpdrv_ref(fpdrv_text("")), fpdrv_ref(fpdrv_text(""))}};
}

Case display_text_case() {
  return {"CFDSPTEXT",
          {{KIND_TEXT, 0, "Dzie\xE4 dobry"}, {KIND_TEXT, 0, "Zapraszamy"}},
          {fpdrv_text("Dzień dobry"), fpdrv_text("Zapraszamy")}};
}

void binding_alone(benchmark::State& state, Case c) {
  testing::CountingPlatform platform;
  Driver driver(platform);
  HeldValues host(c.held);
  for (auto _ : state) {
    const HostFunction* function = find_host_function(c.name);
    call_host_function(driver, *function, host);
    benchmark::DoNotOptimize(host.result);
  }
}

void through_library(benchmark::State& state, Case c) {
  fpdrv_session* session = nullptr;
  if (fpdrv_open_virtual(&session, nullptr) != FPDRV_OK) state.SkipWithError("no session");
  for (auto _ : state) {
    std::vector<fpdrv_value>& args = c.library;
    int result = 0;
    if (fpdrv_call(session, c.name, args.data(), args.size(), &result) != FPDRV_OK) {
      state.SkipWithError("the call failed");
      break;
    }
    benchmark::DoNotOptimize(result);
  }
  fpdrv_close(session);
}

BENCHMARK_CAPTURE(binding_alone, describe_error, describe_error_case());
BENCHMARK_CAPTURE(through_library, describe_error, describe_error_case());
BENCHMARK_CAPTURE(binding_alone, display_text, display_text_case());
BENCHMARK_CAPTURE(through_library, display_text, display_text_case());

}  // namespace
}  // namespace fpdrv::bench
