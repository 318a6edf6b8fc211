// Fuzz target: the input is a script (UTF-8 text, possibly invalid) run through a fresh
// console session against the virtual printer. Script errors are expected; a crash, a
// sanitizer report, an exception out of the session or a hang is a fault.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>

#include "console/session.h"
#include "fuzz/fuzz_check.h"
#include "machine/virtual_machine.h"

namespace {

// Scripts are cut here: enough for long sessions, small enough to keep a run short
// (a line can still build texts of 64 KB and let a day of virtual time pass).
constexpr std::size_t kMaxScriptBytes = 4096;

// Takes what the session prints and keeps none of it.
class DiscardingBuffer final : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fpdrv::console;
  const std::string script(reinterpret_cast<const char*>(data), std::min(size, kMaxScriptBytes));

  SessionOptions options;
  options.printer_clock = ClockSetting{2025, 1, 25, 14, 30};  // not the computer's clock
  options.file_access = false;  // an input must not read devices or overwrite files
  DiscardingBuffer discard;
  std::ostream out(&discard);
  Session session(options, out);

  std::istringstream in(script);
  const auto error = session.run_stream(in, "fuzz.prg");
  if (error) {
    FUZZ_CHECK(!error->message.empty(), "a script error without a message");
    FUZZ_CHECK(error->line >= 1, "script error at line " + std::to_string(error->line));
    // The interpreter reports exceptions other than script failures as internal errors:
    // with a bounded input they can only be faults of the code behind the script.
    FUZZ_CHECK(!error->message.starts_with("internal error"), error->to_string());
  }
  // Every host call closes the port it opened, whatever happened on the line.
  FUZZ_CHECK(session.machine().driver.serial.ring.is_open == 0, "the serial port is left open");
  FUZZ_CHECK(out.good(), "the output stream failed");
  return 0;
}
