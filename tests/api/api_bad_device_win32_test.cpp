// Devices through the C interface that cannot be opened, by Windows' names: the status
// says so, the open detail names the port and the reason, and no session is made.
#include <gtest/gtest.h>

#include <string>

#include "fpdrv/fpdrv.h"
#include "tests/api/api_session.h"

namespace fpdrv::testing {
namespace {

TEST(ApiBadInput, DevicesThatCannotBeOpened) {
  fpdrv_options with_clock = test_options();  // a clock for the virtual printer
  struct Case {
    const char* path;
    const fpdrv_options* options;
    fpdrv_status status;
    std::string detail;  // a part of the detail text
  };
  const Case cases[] = {
      {"COM250", nullptr, FPDRV_ERR_DEVICE, "COM250: no such port"},
      {"NUL", nullptr, FPDRV_ERR_DEVICE, "NUL: not a serial port"},
      {"", nullptr, FPDRV_ERR_INVALID_ARGUMENT, "path is empty"},
      {"NUL", &with_clock, FPDRV_ERR_INVALID_ARGUMENT, "no virtual printer"},
  };
  for (const Case& c : cases) {
    fpdrv_session* session = reinterpret_cast<fpdrv_session*>(1);
    EXPECT_EQ(fpdrv_open_device(&session, c.path, c.options), c.status) << c.detail;
    EXPECT_EQ(session, nullptr) << c.detail;
    EXPECT_NE(std::string(fpdrv_open_detail()).find(c.detail), std::string::npos)
        << fpdrv_open_detail();
  }
}

}  // namespace
}  // namespace fpdrv::testing
