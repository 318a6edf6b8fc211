// Terminals that libserialport does not handle, through termios: see terminal.cpp.
#pragma once

#include <memory>
#include <string>

#include "line/device_base.h"

namespace fpdrv::line {

// Opens the terminal at resolved_path (named path in messages), exclusive and raw.
std::unique_ptr<Device> open_terminal(const std::string& path, const std::string& resolved_path);

}  // namespace fpdrv::line
