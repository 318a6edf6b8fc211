// Opening a serial device in real time: a port through libserialport, or a terminal that
// libserialport cannot name (a pseudo-terminal's device side).
#pragma once

#include <memory>
#include <string>

#include "line/device_base.h"

namespace fpdrv::line {

// Opens the serial device at path (a symbolic link is followed) for exclusive use, in raw
// mode, with its modem outputs off. Throws DeviceError naming the path and the reason: no
// such device, no permission, busy (another program has it), not a serial device.
std::unique_ptr<Device> open_device(const std::string& path);

}  // namespace fpdrv::line
