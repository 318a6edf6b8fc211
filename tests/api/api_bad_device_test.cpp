// Devices through the C interface that cannot be opened, or that have no virtual
// printer: POSIX device names over a pseudo-terminal (api_bad_device_win32_test.cpp has
// Windows' names).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string>

#include "fpdrv/fpdrv.h"
#include "tests/api/api_session.h"

namespace fpdrv::testing {
namespace {

// A new pseudo-terminal: a serial device without a printer behind it.
struct PseudoTerminalPair {
  PseudoTerminalPair() {
    controller = posix_openpt(O_RDWR | O_NOCTTY);
    std::array<char, 128> name{};
    if (controller >= 0 && grantpt(controller) == 0 && unlockpt(controller) == 0 &&
        ptsname_r(controller, name.data(), name.size()) == 0) {
      device_path = name.data();
    }
  }
  ~PseudoTerminalPair() {
    if (controller >= 0) close(controller);
  }
  PseudoTerminalPair(const PseudoTerminalPair&) = delete;
  PseudoTerminalPair& operator=(const PseudoTerminalPair&) = delete;

  int controller = -1;
  std::string device_path;
};

// A device that cannot be opened: the status says so, the open detail names the path and
// the reason, and no session is made.
TEST(ApiBadInput, DevicesThatCannotBeOpened) {
  PseudoTerminalPair terminal;
  fpdrv_session* held = nullptr;
  ASSERT_EQ(fpdrv_open_device(&held, terminal.device_path.c_str(), nullptr), FPDRV_OK)
      << fpdrv_open_detail();
  fpdrv_options with_clock = test_options();  // a clock for the virtual printer
  struct Case {
    const char* path;
    const fpdrv_options* options;
    fpdrv_status status;
    std::string detail;  // a part of the detail text
  };
  const Case cases[] = {
      {"/nonexistent/ttyUSB9", nullptr, FPDRV_ERR_DEVICE,
       "/nonexistent/ttyUSB9: No such file or directory"},
      {"/dev/null", nullptr, FPDRV_ERR_DEVICE, "/dev/null: not a serial device"},
      {terminal.device_path.c_str(), nullptr, FPDRV_ERR_DEVICE,
       terminal.device_path + ": busy: another program has it open"},
      {"", nullptr, FPDRV_ERR_INVALID_ARGUMENT, "path is empty"},
      {nullptr, nullptr, FPDRV_ERR_INVALID_ARGUMENT, "path is empty"},
      {"/dev/null", &with_clock, FPDRV_ERR_INVALID_ARGUMENT, "no virtual printer"},
  };
  for (const Case& c : cases) {
    fpdrv_session* session = reinterpret_cast<fpdrv_session*>(1);
    EXPECT_EQ(fpdrv_open_device(&session, c.path, c.options), c.status) << c.detail;
    EXPECT_EQ(session, nullptr) << c.detail;
    EXPECT_NE(std::string(fpdrv_open_detail()).find(c.detail), std::string::npos)
        << fpdrv_open_detail();
  }
  fpdrv_options bad = test_options();
  bad.com_port = 0;
  fpdrv_session* refused = nullptr;
  EXPECT_EQ(fpdrv_open_virtual(&refused, &bad), FPDRV_ERR_INVALID_ARGUMENT);
  EXPECT_STREQ(fpdrv_open_detail(), "COM port 0 is not 1 to 4");
  EXPECT_EQ(fpdrv_close(held), FPDRV_OK);
}

// A device session has no virtual printer and no virtual time: every control says so.
TEST(ApiBadInput, PrinterControlsOnADeviceSession) {
  PseudoTerminalPair terminal;
  fpdrv_session* device = nullptr;
  ASSERT_EQ(fpdrv_open_device(&device, terminal.device_path.c_str(), nullptr), FPDRV_OK)
      << fpdrv_open_detail();
  const char* text = nullptr;
  std::int64_t now = 0;
  fpdrv_fault_plan plan;
  fpdrv_fault_plan_init(&plan);
  const fpdrv_status statuses[] = {
      fpdrv_virtual_wait(device, 10),
      fpdrv_virtual_now(device, &now),
      fpdrv_printer_set_paper_out(device, 1),
      fpdrv_printer_take_roll(device, &text, nullptr),
      fpdrv_printer_display_line(device, 1, &text, nullptr),
      fpdrv_printer_arm_fault(device, &plan),
      fpdrv_printer_faults(device, &text, nullptr),
      fpdrv_printer_clear_faults(device),
  };
  for (std::size_t i = 0; i < std::size(statuses); ++i) {
    EXPECT_EQ(statuses[i], FPDRV_ERR_NOT_SUPPORTED) << "control " << i;
  }
  EXPECT_STREQ(fpdrv_last_detail(device), "a session on a serial device has no virtual printer");
  EXPECT_EQ(fpdrv_set_wire_callback(device, nullptr, nullptr), FPDRV_OK);
  EXPECT_EQ(fpdrv_close(device), FPDRV_OK);
}

}  // namespace
}  // namespace fpdrv::testing
