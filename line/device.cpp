#include "line/device.h"

#include <fcntl.h>
#include <libserialport.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "line/terminal.h"

namespace fpdrv::line {

namespace {

// Takes the device for this program alone: a second fpdrv (or pyserial with exclusive
// access) gets "busy" rather than a share of the bytes.
void lock_exclusive(int fd, const std::string& path) {
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved at once, since building the message strings may change errno.
    const int error = errno;
    throw DeviceError(path + ": " +
                      (error == EWOULDBLOCK ? std::string("busy: another program has it open")
                                            : std::string(std::strerror(error))));
  }
}

std::string open_error_text(int error_number) {
  switch (error_number) {
    case EACCES:
    case EPERM:
      return "permission denied (serial ports usually belong to the dialout group)";
    case EBUSY:
      return "busy: another program has it open";
    case ENOTTY:  // a device that takes no terminal settings (/dev/ptmx, say)
      return "not a serial device (it takes no terminal settings)";
    default:
      return std::strerror(error_number);
  }
}

enum sp_parity parity_of(emu::Parity parity) {
  switch (parity) {
    case emu::Parity::none:
      return SP_PARITY_NONE;
    case emu::Parity::odd:
      return SP_PARITY_ODD;
    case emu::Parity::even:
      return SP_PARITY_EVEN;
    case emu::Parity::mark:
      return SP_PARITY_MARK;
    case emu::Parity::space:
      return SP_PARITY_SPACE;
  }
  // Reached only by a value outside the enumerators; treated as no parity.
  return SP_PARITY_NONE;
}

// A serial port that libserialport knows (it finds it among the system's ports).
class SerialPortDevice final : public Device {
 public:
  // Takes ownership of port. A constructor that throws never gets its destructor run, so each
  // failing step here has to free the port itself before throwing.
  SerialPortDevice(std::string path, sp_port* port) : Device(std::move(path)), port_(port) {
    if (sp_open(port_, SP_MODE_READ_WRITE) != SP_OK) {
      // Read before sp_free_port(), so that the cleanup cannot affect the error being reported.
      const int error = sp_last_error_code();
      sp_free_port(port_);
      throw DeviceError(this->path() + ": " + open_error_text(error));
    }
    // The raw descriptor is needed for the lock, for the non-blocking flag and for the caller's
    // polling through fd().
    sp_get_port_handle(port_, &fd_);
    try {
      lock_exclusive(fd_, this->path());
    } catch (...) {
      release();
      throw;
    }
    // Reads and writes must not block: the clock waits on the descriptor instead.
    const int flags = fcntl(fd_, F_GETFL);
    if (flags >= 0) fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
    sp_set_flowcontrol(port_, SP_FLOWCONTROL_NONE);
    set_modem_outputs(false, false);
  }
  ~SerialPortDevice() override { release(); }

  int fd() const override { return port_ == nullptr ? -1 : fd_; }

  std::size_t read_available(std::span<std::uint8_t> buffer) override {
    if (port_ == nullptr) return 0;
    const enum sp_return got = sp_nonblocking_read(port_, buffer.data(), buffer.size());
    // Zero is not an error: it means nothing is waiting. Only a negative result makes the device
    // lost.
    if (got < 0) {
      mark_lost(io_error_text(sp_last_error_code()));
      return 0;
    }
    return static_cast<std::size_t>(got);
  }

  void configure(const emu::LineFormat& format) override {
    if (port_ == nullptr) return;
    sp_set_baudrate(port_, static_cast<int>(format.bits_per_second));
    sp_set_bits(port_, format.data_bits);
    sp_set_parity(port_, parity_of(format.parity));
    sp_set_stopbits(port_, format.stop_bits);
  }

  ModemInputs modem_inputs() override {
    enum sp_signal signals {};
    // When the lines cannot be read, the last known state is repeated, so a failed query does not
    // look like a change of signals. Before the first successful read that state is both asserted.
    if (port_ == nullptr || sp_get_signals(port_, &signals) != SP_OK) return last_inputs_;
    last_inputs_ = {(signals & SP_SIG_CTS) != 0, (signals & SP_SIG_DSR) != 0};
    return last_inputs_;
  }

  void set_modem_outputs(bool dtr, bool rts) override {
    if (port_ == nullptr) return;
    sp_set_dtr(port_, dtr ? SP_DTR_ON : SP_DTR_OFF);
    sp_set_rts(port_, rts ? SP_RTS_ON : SP_RTS_OFF);
  }

  bool has_modem_lines() const override { return true; }

 private:
  long write_some(std::span<const std::uint8_t> bytes) override {
    if (port_ == nullptr) return static_cast<long>(bytes.size());
    const enum sp_return put = sp_nonblocking_write(port_, bytes.data(), bytes.size());
    if (put < 0) {
      // flush() decides between retrying and giving up by errno, so libserialport's error code is
      // passed on through it.
      errno = sp_last_error_code();
      return -1;
    }
    return put;
  }
  void close_device() override { release(); }
  // Can be called repeatedly: the null port_ marks the port as closed, makes fd() return -1 and
  // turns the other methods into no-ops. Both mark_lost() and the destructor end up here.
  void release() {
    if (port_ == nullptr) return;
    sp_close(port_);
    sp_free_port(port_);
    port_ = nullptr;
  }

  sp_port* port_;
  int fd_ = -1;
  ModemInputs last_inputs_{};
};

}  // namespace

std::unique_ptr<Device> open_device(const std::string& path) {
  // libserialport looks the name up among the system's ports, so a symbolic link is
  // resolved first.
  char resolved[PATH_MAX];
  // Also catches a path that does not exist, before any port is looked up. Messages keep the
  // caller's path, not the resolved one.
  if (realpath(path.c_str(), resolved) == nullptr) {
    throw DeviceError(path + ": " + open_error_text(errno));
  }
  sp_port* port = nullptr;
  if (sp_get_port_by_name(resolved, &port) == SP_OK) {
    // The new object owns port from here on.
    return std::make_unique<SerialPortDevice>(path, port);
  }
  // Not among the ports libserialport knows: a pseudo-terminal, or no terminal at all.
  return open_terminal(path, resolved);
}

}  // namespace fpdrv::line
