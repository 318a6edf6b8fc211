// Invariant checks inside the fuzz targets. A failed check prints where and what, then
// goes to check_failed: the libFuzzer build aborts (so the input is kept as a crash),
// the replay driver counts the input as failed and goes on with the next one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fpdrv::fuzz {

// Provided by replay_main.cpp or check_abort.cpp.
void check_failed(const char* file, int line, const char* condition, const std::string& detail);

}  // namespace fpdrv::fuzz

// FUZZ_CHECK(condition) or FUZZ_CHECK(condition, detail): detail is a std::string
// expression, evaluated only when the check fails.
#define FUZZ_CHECK(condition, ...)                                                             \
  do {                                                                                         \
    if (!(condition)) {                                                                        \
      ::fpdrv::fuzz::check_failed(__FILE__, __LINE__, #condition, ::std::string(__VA_ARGS__)); \
    }                                                                                          \
  } while (false)

// The libFuzzer entry point every target defines.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
