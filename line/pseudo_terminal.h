// A pseudo-terminal for the virtual printer: other programs open its device path (and,
// with a link, a stable name for it) as if it were a serial port.
#pragma once

#include <memory>
#include <string>

#include "line/device_base.h"

namespace fpdrv::line {

// The controlling side of a new pseudo-terminal, as a Device. It has no modem lines and
// no speed; pacing bytes at the line's rate is the caller's business. It keeps its own
// hold on the device side, so that a program closing it and another opening it later is
// no hang-up: the printer stays available until it is closed.
class PseudoTerminal final : public Device {
 public:
  // Throws DeviceError when no pseudo-terminal can be made, or the link cannot be made.
  // An existing link that dangles or names a terminal (one left by an earlier run) is
  // replaced; a file, or a link to anything else, is left alone.
  explicit PseudoTerminal(std::string link_path = {});
  ~PseudoTerminal() override;  // removes the link if it still points here

  // The device side's path (/dev/pts/N): the name other programs open.
  const std::string& device_path() const { return path(); }
  const std::string& link_path() const { return link_path_; }

  int fd() const override { return controller_; }
  std::size_t read_available(std::span<std::uint8_t> buffer) override;
  void configure(const emu::LineFormat&) override {}
  ModemInputs modem_inputs() override { return {}; }
  void set_modem_outputs(bool, bool) override {}
  bool has_modem_lines() const override { return false; }

 private:
  struct Created {
    int controller;
    std::string device_path;
  };
  static Created create();
  PseudoTerminal(std::string link_path, Created created);
  long write_some(std::span<const std::uint8_t> bytes) override;
  void close_device() override;

  int controller_ = -1;
  int device_side_ = -1;
  std::string link_path_;
};

}  // namespace fpdrv::line
