// One driver: its state record and the serial driver's records, on one platform.
#pragma once

#include "driver/link/driver_state.h"
#include "driver/serial/serial.h"
#include "platform/platform.h"

namespace fpdrv {

struct Driver {
  explicit Driver(Platform& platform) : serial(platform) {}
  SerialDriver serial;
  DriverState state{};
};

// An operation's failure: the reason goes to last_error, the result is -2.
inline CfResult fail(Driver& driver, ErrorCode error) {
  driver.state.last_error = error;
  return CFR_FAILED;
}

}  // namespace fpdrv
