// The driver's host functions (its catalogue) as the interpreter sees them.
#pragma once

#include <memory>

#include "console/script/host_functions.h"
#include "driver/link/driver.h"

namespace fpdrv::console {

// The host functions of the driver's catalogue, run on driver.
std::unique_ptr<HostFunctions> make_driver_host_functions(fpdrv::Driver& driver);

}  // namespace fpdrv::console
