// Windows has no pseudo-terminals: the virtual printer serves on a COM port there (a
// null-modem pair of virtual ports, such as com0com's, joins two programs on one
// computer).
#include "line/pseudo_terminal.h"

namespace fpdrv::line {

PseudoTerminal::PseudoTerminal(std::string link_path) : PseudoTerminal(link_path, create()) {}

PseudoTerminal::PseudoTerminal(std::string link_path, Created created)
    : Device(std::move(created.device_path)), link_path_(std::move(link_path)) {}

PseudoTerminal::Created PseudoTerminal::create() {
  throw DeviceError(
      "Windows has no pseudo-terminals: serve on a COM port with --tty COMn (a pair of "
      "virtual null-modem ports, such as com0com's, joins two programs on this computer)");
}

PseudoTerminal::~PseudoTerminal() = default;

std::size_t PseudoTerminal::read_available(std::span<std::uint8_t>) {
  return 0;
}

long PseudoTerminal::write_some(std::span<const std::uint8_t> bytes) {
  return static_cast<long>(bytes.size());
}

void PseudoTerminal::close_device() {}

}  // namespace fpdrv::line
