// Opening devices: clear errors naming the path and the reason; pseudo-terminals and their
// links; the pacer waiting on the wall clock and waking for input.
#include "line/device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "line/pseudo_terminal.h"
#include "line/real_time_pacer.h"

namespace fpdrv::line {
namespace {

std::string open_error(const std::string& path) {
  try {
    open_device(path);
  } catch (const DeviceError& error) {
    return error.what();
  }
  return "(opened)";
}

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/fpdrv-line-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

TEST(OpenDevice, ErrorsNameThePathAndTheReason) {
  PseudoTerminal terminal;
  auto held = open_device(terminal.device_path());
  struct Case {
    std::string path;
    std::string reason;
  };
  const Case cases[] = {
      {"/nonexistent/ttyUSB9", "No such file or directory"},
      {"/dev/null", "not a serial device"},
      {"/tmp", "Is a directory"},
      {terminal.device_path(), "busy: another program has it open"},
  };
  for (const Case& c : cases) {
    const std::string message = open_error(c.path);
    EXPECT_EQ(message.rfind(c.path + ": ", 0), 0U) << message;
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
  }
}

TEST(OpenDevice, PseudoTerminalHasNoModemLinesAndReadsThemAsserted) {
  PseudoTerminal terminal;
  auto device = open_device(terminal.device_path());
  EXPECT_FALSE(device->has_modem_lines());
  EXPECT_EQ(device->modem_inputs(), (ModemInputs{true, true}));
}

TEST(PseudoTerminal, KeepsALinkWhileItLivesAndRefusesToReplaceAFile) {
  TempDir dir;
  const std::string link = dir.file("printer");
  std::string device_path;
  {
    PseudoTerminal terminal(link);
    device_path = terminal.device_path();
    EXPECT_EQ(std::filesystem::read_symlink(link), device_path);
    // A program opening the link reaches the printer's side.
    auto device = open_device(link);
    const std::uint8_t byte = 0x5A;
    device->write(std::span(&byte, 1));
    std::uint8_t got[4]{};
    for (int i = 0; i < 100 && terminal.read_available(got) == 0; ++i) usleep(1000);
    EXPECT_EQ(got[0], 0x5A);
  }
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));

  const std::string file = dir.file("taken");
  std::ofstream(file) << "mine";
  EXPECT_THROW(PseudoTerminal{file}, DeviceError);
  std::ifstream kept(file);
  std::string text;
  kept >> text;
  EXPECT_EQ(text, "mine");
}

// What is at the link's path before the printer starts: a link an earlier run left (it
// dangles, or names a terminal) is replaced; a link to a file, a directory or a file of
// the user's stays as it was, and the printer does not start.
TEST(PseudoTerminal, ReplacesOnlyALinkAnEarlierRunLeft) {
  TempDir dir;
  const std::string file = dir.file("notes");
  std::ofstream(file) << "mine";
  std::filesystem::create_directory(dir.file("folder"));
  struct Case {
    std::string target;  // what the link at the path points at; empty: no link there
    bool replaced;
  };
  const Case cases[] = {
      {dir.file("gone"), true},  // the pseudo-terminal of a printer that has ended
      {"/dev/null", true},       // a terminal's number given to another program since
      {file, false},
      {dir.file("folder"), false},
  };
  for (const Case& c : cases) {
    const std::string link = dir.file("printer");
    std::filesystem::remove(link);
    std::filesystem::create_symlink(c.target, link);
    try {
      PseudoTerminal terminal(link);
      EXPECT_TRUE(c.replaced) << c.target;
      EXPECT_EQ(std::filesystem::read_symlink(link), terminal.device_path());
    } catch (const DeviceError& error) {
      EXPECT_FALSE(c.replaced) << c.target << ": " << error.what();
      EXPECT_EQ(std::string(error.what()).rfind(link + ": ", 0), 0U) << error.what();
      EXPECT_EQ(std::filesystem::read_symlink(link), c.target);
    }
  }
  std::ifstream kept(file);
  std::string text;
  kept >> text;
  EXPECT_EQ(text, "mine");
}

TEST(RealTimePacer, WaitsForTheWallClockAndWakesForInput) {
  emu::VirtualClock clock;
  RealTimePacer pacer(clock);
  const auto started = std::chrono::steady_clock::now();
  clock.advance_to(30 * emu::kMillisecond);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(29));
  EXPECT_EQ(clock.now(), 30 * emu::kMillisecond);

  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  emu::Nanos arrived = -1;
  bool fired = false;
  pacer.watch(pipe_fds[0], POLLIN, [&](short) {
    char byte;
    ASSERT_EQ(read(pipe_fds[0], &byte, 1), 1);
    arrived = pacer.arrival_time();
    clock.schedule_at(arrived, [&] { fired = true; });
  });
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(write(pipe_fds[1], "x", 1), 1);
  });
  // Asked for 60 s, the clock stops when the input arrives.
  const emu::Nanos reached = clock.advance_to(clock.now() + 60 * emu::kSecond);
  writer.join();
  EXPECT_TRUE(fired);
  EXPECT_EQ(reached, arrived);
  EXPECT_LT(reached, 30 * emu::kSecond);
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

}  // namespace
}  // namespace fpdrv::line
