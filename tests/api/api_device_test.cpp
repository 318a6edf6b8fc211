// Device sessions of the C interface in real time, against `fpdrv printer --pty` in a
// process of its own: the same results as in virtual time, and a printer that goes away
// in the middle of a call makes that call fail as the driver's link failure, within its
// time-out. Run alone (RUN_SERIAL): real time on a loaded machine is not the point.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fpdrv/fpdrv.h"
#include "tests/api/api_session.h"

extern char** environ;

namespace fpdrv::testing {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLinkFailure = 0x202;  // CFERROR after a printer that does not answer
// Generous bounds for a loaded machine: the printer's start, and the driver's own
// time-out with room to spare.
constexpr auto kStartTimeout = std::chrono::seconds(10);
constexpr auto kCallBound = std::chrono::seconds(30);

// `fpdrv printer --pty --link LINK ...`, its standard input a pipe held open (it ends at
// the end of its input), its output thrown away.
class PrinterProcess {
 public:
  PrinterProcess(const std::string& link, const std::string& print_time_ms) : link_(link) {
    const char* program = FPDRV_PROGRAM;
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) throw std::runtime_error("no pipe");
    input_ = pipe_fds[1];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string print_time = "print-time " + print_time_ms;
    std::vector<std::string> words = {program,   "printer",          "--pty",     "--link",  link,
                                      "--clock", "2025-01-25 14:30", "--printer", print_time};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, program, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[0]);
    if (spawned != 0) throw std::runtime_error("cannot start " + std::string(program));
    const auto deadline = Clock::now() + kStartTimeout;
    while (!std::filesystem::exists(link_) && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~PrinterProcess() { kill(); }
  PrinterProcess(const PrinterProcess&) = delete;
  PrinterProcess& operator=(const PrinterProcess&) = delete;

  const std::string& link() const { return link_; }
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    close(input_);
  }

 private:
  std::string link_;
  pid_t pid_ = -1;
  int input_ = -1;
};

std::string temp_link() {
  char pattern[] = "/tmp/fpdrv-api-XXXXXX";
  const char* dir = mkdtemp(pattern);
  return dir != nullptr ? std::string(dir) + "/printer" : "/tmp/fpdrv-api-printer";
}

int call(fpdrv_session* session, const char* name, std::vector<fpdrv_value> args) {
  int result = 99;
  EXPECT_EQ(fpdrv_call(session, name, args.data(), args.size(), &result), FPDRV_OK)
      << name << ": " << fpdrv_last_detail(session);
  return result;
}

int start(fpdrv_session* session) {
  return call(session, "CFSTART",
              {fpdrv_text(""), fpdrv_number(0), fpdrv_number(1), fpdrv_number(0), fpdrv_number(0),
               fpdrv_text(""), fpdrv_text(""), fpdrv_number(0), fpdrv_number(0), fpdrv_number(0),
               fpdrv_number(0), fpdrv_number(0), fpdrv_number(0), fpdrv_number(0), fpdrv_number(0),
               fpdrv_text("")});
}

// A session start, a receipt and the state: each result, then the last error.
std::vector<int> receipt_session(fpdrv_session* s) {
  std::vector<int> results;
  results.push_back(start(s));
  results.push_back(call(s, "CFDEFPOS", {fpdrv_number(1), fpdrv_number(7), fpdrv_text("Anna")}));
  results.push_back(call(s, "CFBEGINTIC", {fpdrv_number(0)}));
  results.push_back(
      call(s, "CFLINETICK",
           {fpdrv_number(101), fpdrv_text("Mleko 3,2% 1l"), fpdrv_text("B"), fpdrv_text("szt"),
            fpdrv_number(349), fpdrv_number(2000), fpdrv_number(-1)}));
  results.push_back(
      call(s, "CFLINETICK",
           {fpdrv_number(102), fpdrv_text("Ser żółty"), fpdrv_text("B"), fpdrv_text("kg"),
            fpdrv_number(3290), fpdrv_number(455), fpdrv_number(-1)}));
  results.push_back(call(s, "CFENDTICKE",
                         {fpdrv_number(0), fpdrv_number(0), fpdrv_number(42), fpdrv_number(3000)}));
  results.push_back(call(s, "CFPRSTATE", {}));
  results.push_back(call(s, "CFERROR", {}));
  return results;
}

TEST(ApiDevice, AReceiptOnAPseudoTerminalGivesTheResultsOfVirtualTime) {
  ApiSession virtual_session;
  ASSERT_EQ(fpdrv_printer_set_print_time(virtual_session.handle, 100), FPDRV_OK);
  const std::vector<int> expected = receipt_session(virtual_session.handle);

  PrinterProcess printer(temp_link(), "100");
  fpdrv_session* device = nullptr;
  ASSERT_EQ(fpdrv_open_device(&device, printer.link().c_str(), nullptr), FPDRV_OK)
      << fpdrv_open_detail();
  EXPECT_STREQ(fpdrv_open_detail(), "");
  std::vector<std::uint8_t> from_printer;
  const auto on_byte = [](void* bytes, int direction, std::uint8_t byte, std::int64_t) {
    if (direction == FPDRV_FROM_PRINTER)
      static_cast<std::vector<std::uint8_t>*>(bytes)->push_back(byte);
  };
  ASSERT_EQ(fpdrv_set_wire_callback(device, on_byte, &from_printer), FPDRV_OK);
  EXPECT_EQ(receipt_session(device), expected);
  EXPECT_FALSE(from_printer.empty());  // the callback saw the printer's answers
  EXPECT_EQ(fpdrv_close(device), FPDRV_OK);
}

// The printer is killed while the driver waits for the receipt to be printed: the close
// fails as the link failure, in bounded time, and the session stays usable.
TEST(ApiDevice, APrinterThatGoesAwayMidCallFailsTheCallAsALinkFailure) {
  PrinterProcess printer(temp_link(), "3000");
  fpdrv_session* device = nullptr;
  ASSERT_EQ(fpdrv_open_device(&device, printer.link().c_str(), nullptr), FPDRV_OK)
      << fpdrv_open_detail();
  ASSERT_EQ(start(device), 0);
  ASSERT_EQ(call(device, "CFBEGINTIC", {fpdrv_number(0)}), 0);
  ASSERT_EQ(call(device, "CFLINETICK",
                 {fpdrv_number(101), fpdrv_text("Sok"), fpdrv_text("A"), fpdrv_text("szt"),
                  fpdrv_number(599), fpdrv_number(1000), fpdrv_number(-1)}),
            0);
  std::thread killer([&printer] {
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    printer.kill();
  });
  const auto started = Clock::now();
  const int closed = call(device, "CFENDTICKE",
                          {fpdrv_number(0), fpdrv_number(0), fpdrv_number(6), fpdrv_number(599)});
  const auto took = Clock::now() - started;
  killer.join();
  EXPECT_EQ(closed, -2);
  EXPECT_EQ(call(device, "CFERROR", {}), kLinkFailure);
  EXPECT_LT(took, kCallBound);
  // The line stays silent: the next call fails the same way, and the session closes. A
  // close stopped before its ESC "$" leaves the receipt open, so the next call is a line.
  EXPECT_EQ(call(device, "CFLINETICK",
                 {fpdrv_number(101), fpdrv_text("Sok"), fpdrv_text("A"), fpdrv_text("szt"),
                  fpdrv_number(599), fpdrv_number(1000), fpdrv_number(-1)}),
            -2);
  if (call(device, "CFERROR", {}) != kLinkFailure) {  // the close had reached ESC "$"
    EXPECT_EQ(call(device, "CFBEGINTIC", {fpdrv_number(0)}), -2);
  }
  EXPECT_EQ(call(device, "CFERROR", {}), kLinkFailure);
  EXPECT_EQ(fpdrv_close(device), FPDRV_OK);
}

}  // namespace
}  // namespace fpdrv::testing
