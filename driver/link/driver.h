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

}  // namespace fpdrv
