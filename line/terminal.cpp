// termios, in this one file, for what libserialport does not do: it only opens ports it
// finds among the system's serial ports, so a pseudo-terminal's device side (/dev/pts/N)
// is opened here, and creating a pseudo-terminal (posix_openpt) is no business of a
// serial-port library at all.
#include "line/terminal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "line/pseudo_terminal.h"

namespace fpdrv::line {

namespace {

// Used for a failed open; a refusal gets a hint about the dialout group, since the system's own
// text does not say how to gain access.
std::string error_text(int error_number) {
  switch (error_number) {
    case EACCES:
    case EPERM:
      return "permission denied (serial ports usually belong to the dialout group)";
    default:
      return std::strerror(error_number);
  }
}

// Raw bytes: no echo, no line editing, no translation, no flow control.
bool make_raw(int fd) {
  termios settings{};
  if (tcgetattr(fd, &settings) != 0) return false;
  cfmakeraw(&settings);
  // cfmakeraw sets neither flag: CLOCAL ignores the carrier line, so a cable without it still
  // works, and CREAD turns the receiver on.
  settings.c_cflag |= CLOCAL | CREAD;
  // With both at zero a read never waits for a byte; it returns what is there, so a count of 0 can
  // simply mean an idle line.
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  return tcsetattr(fd, TCSANOW, &settings) == 0;
}

// The nearest speed termios offers at or below bits_per_second.
speed_t speed_of(std::uint32_t bits_per_second) {
  struct Speed {
    std::uint32_t rate;
    speed_t code;
  };
  static constexpr std::array<Speed, 16> kSpeeds{{{50, B50},
                                                  {75, B75},
                                                  {110, B110},
                                                  {134, B134},
                                                  {150, B150},
                                                  {200, B200},
                                                  {300, B300},
                                                  {600, B600},
                                                  {1200, B1200},
                                                  {1800, B1800},
                                                  {2400, B2400},
                                                  {4800, B4800},
                                                  {9600, B9600},
                                                  {19200, B19200},
                                                  {38400, B38400},
                                                  {57600, B57600}}};
  // Also the result for a rate below 50, which matches no entry.
  speed_t code = B50;
  // Relies on the table ascending: the last match is the nearest rate below. For 14400 the loop
  // passes 9600, stops matching at 19200 and leaves B9600.
  for (const Speed& speed : kSpeeds) {
    if (speed.rate <= bits_per_second) code = speed.code;
  }
  return bits_per_second >= 115200 ? B115200 : code;
}

// Anything but 5, 6 or 7 counts as 8. The result is ORed in, so the caller must have cleared CSIZE
// first.
tcflag_t data_bits_flag(std::uint8_t data_bits) {
  switch (data_bits) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    default:
      return CS8;
  }
}

// A terminal device libserialport did not take: in practice a pseudo-terminal's device
// side, which has no modem lines (TIOCMGET fails on it).
class TerminalDevice final : public Device {
 public:
  // Takes over the descriptor. The probe must come before set_modem_outputs, which does nothing
  // while has_modem_lines_ is false; DTR and RTS then start low, even if opening the port raised
  // them.
  TerminalDevice(std::string path, int fd) : Device(std::move(path)), fd_(fd) {
    int lines = 0;
    has_modem_lines_ = ioctl(fd_, TIOCMGET, &lines) == 0;
    set_modem_outputs(false, false);
  }
  // Closes here because the base class's destructor can no longer reach this class's close_device.
  ~TerminalDevice() override { close_device(); }

  int fd() const override { return fd_; }

  std::size_t read_available(std::span<std::uint8_t> buffer) override {
    if (fd_ < 0) return 0;
    const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
    if (got < 0) {
      // These three mean no data yet or an interrupted call; any other error marks the device
      // lost. The caller gets 0 either way.
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        mark_lost(io_error_text(errno));
      return 0;
    }
    return static_cast<std::size_t>(got);
  }

  // Changes the current settings rather than building new ones, so that the raw mode set at
  // opening survives each change of format.
  void configure(const emu::LineFormat& format) override {
    termios settings{};
    if (fd_ < 0 || tcgetattr(fd_, &settings) != 0) return;
    cfsetspeed(&settings, speed_of(format.bits_per_second));
    // Clears the whole old format first; otherwise going from 7 data bits with odd parity to 8
    // with none would leave PARENB and PARODD set.
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    settings.c_cflag |= data_bits_flag(format.data_bits);
    if (format.parity != emu::Parity::none) settings.c_cflag |= PARENB;
    // CMSPAR turns odd into mark and even into space: mark is PARENB, PARODD and CMSPAR together,
    // space is the same without PARODD.
    if (format.parity == emu::Parity::odd || format.parity == emu::Parity::mark) {
      settings.c_cflag |= PARODD;
    }
    if (format.parity == emu::Parity::mark || format.parity == emu::Parity::space) {
      settings.c_cflag |= CMSPAR;
    }
    if (format.stop_bits == 2) settings.c_cflag |= CSTOPB;
    tcsetattr(fd_, TCSANOW, &settings);
  }

  ModemInputs modem_inputs() override {
    int lines = 0;
    if (!has_modem_lines_ || fd_ < 0 || ioctl(fd_, TIOCMGET, &lines) != 0) return {};
    return {(lines & TIOCM_CTS) != 0, (lines & TIOCM_DSR) != 0};
  }

  void set_modem_outputs(bool dtr, bool rts) override {
    if (!has_modem_lines_ || fd_ < 0) return;
    // Two calls that touch just these two bits. With dtr true and rts false, on holds DTR and is
    // set, off holds RTS and is cleared.
    int on = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
    int off = (TIOCM_DTR | TIOCM_RTS) & ~on;
    if (on != 0) ioctl(fd_, TIOCMBIS, &on);
    if (off != 0) ioctl(fd_, TIOCMBIC, &off);
  }

  bool has_modem_lines() const override { return has_modem_lines_; }

 private:
  long write_some(std::span<const std::uint8_t> bytes) override {
    // Once closed, the bytes count as taken and are dropped, rather than coming back as an error
    // or a remainder.
    if (fd_ < 0) return static_cast<long>(bytes.size());
    return static_cast<long>(::write(fd_, bytes.data(), bytes.size()));
  }
  void close_device() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  int fd_;
  bool has_modem_lines_ = false;
};

}  // namespace

std::unique_ptr<Device> open_terminal(const std::string& path, const std::string& resolved_path) {
  // O_NONBLOCK keeps the open from waiting for a carrier and later reads and writes from blocking;
  // O_NOCTTY keeps the terminal from becoming this process's controlling one.
  const int fd = ::open(resolved_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw DeviceError(path + ": " + error_text(errno));
  // Until the TerminalDevice exists nothing else owns fd, so each failure closes it here. The
  // reason is built before the call, while errno is still that of the failed step.
  auto fail = [&](const std::string& reason) {
    ::close(fd);
    throw DeviceError(path + ": " + reason);
  };
  if (!isatty(fd)) fail("not a serial device (not a terminal)");
  // Locked before make_raw, so that a port held by another locker keeps its settings. The lock
  // lasts until the descriptor is closed.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    fail(errno == EWOULDBLOCK ? "busy: another program has it open" : std::strerror(errno));
  }
  if (!make_raw(fd)) fail(std::string("cannot set raw mode: ") + std::strerror(errno));
  return std::make_unique<TerminalDevice>(path, fd);
}

// Static, because the Device base needs the path before any member of the object exists.
PseudoTerminal::Created PseudoTerminal::create() {
  const int controller = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (controller < 0) {
    throw DeviceError(std::string("cannot create a pseudo-terminal: ") + std::strerror(errno));
  }
  std::array<char, 128> name{};
  if (grantpt(controller) != 0 || unlockpt(controller) != 0 ||
      ptsname_r(controller, name.data(), name.size()) != 0) {
    // Saved because close may overwrite errno.
    const int error = errno;
    ::close(controller);
    throw DeviceError(std::string("cannot set up a pseudo-terminal: ") + std::strerror(error));
  }
  const int flags = fcntl(controller, F_GETFL);
  fcntl(controller, F_SETFL, flags | O_NONBLOCK);
  return {controller, name.data()};
}

PseudoTerminal::PseudoTerminal(std::string link_path)
    : PseudoTerminal(std::move(link_path), create()) {}

PseudoTerminal::PseudoTerminal(std::string link_path, Created created)
    : Device(std::move(created.device_path)), controller_(created.controller) {
  // A constructor that throws gets no destructor call, so both descriptors are closed here by
  // hand.
  auto fail = [&](const std::string& reason) {
    close_device();
    throw DeviceError(reason);
  };
  // Our own hold on the device side, raw from the start, so that nothing is echoed back
  // before a program has opened it.
  device_side_ = ::open(path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (device_side_ < 0 || !make_raw(device_side_)) {
    fail(path() + ": cannot open the pseudo-terminal: " + std::strerror(errno));
  }
  if (!link_path.empty()) {
    struct stat existing {};
    if (lstat(link_path.c_str(), &existing) == 0) {
      // A link left by an earlier run is replaced: it dangles, or names a pseudo-terminal
      // made since. Anything else (a file, a link to a file) is not ours.
      if (!S_ISLNK(existing.st_mode)) fail(link_path + ": exists and is not a link");
      // stat follows the link where lstat did not; if it fails, the link dangles and may be
      // replaced.
      struct stat target {};
      if (::stat(link_path.c_str(), &target) == 0 && !S_ISCHR(target.st_mode)) {
        fail(link_path + ": exists and links to something that is not a terminal");
      }
      ::unlink(link_path.c_str());
    }
    if (symlink(path().c_str(), link_path.c_str()) != 0) {
      fail(link_path + ": cannot make the link: " + std::strerror(errno));
    }
    // Stored after symlink has succeeded, so the destructor never considers a link this object did
    // not make.
    link_path_ = std::move(link_path);
  }
}

// The link is compared with our own path first, since another run may have replaced it with one to
// its own terminal.
PseudoTerminal::~PseudoTerminal() {
  close_device();
  if (!link_path_.empty()) {
    std::array<char, 256> target{};
    // readlink adds no terminator, hence the explicit length below.
    const ssize_t length = readlink(link_path_.c_str(), target.data(), target.size() - 1);
    if (length > 0 && std::string(target.data(), static_cast<std::size_t>(length)) == path()) {
      ::unlink(link_path_.c_str());
    }
  }
}

std::size_t PseudoTerminal::read_available(std::span<std::uint8_t> buffer) {
  if (controller_ < 0) return 0;
  const ssize_t got = ::read(controller_, buffer.data(), buffer.size());
  if (got < 0) {
    // With every device side closed, a read here would fail with EIO and mark the printer lost;
    // device_side_ stays open to prevent that.
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) mark_lost(io_error_text(errno));
    return 0;
  }
  return static_cast<std::size_t>(got);
}

long PseudoTerminal::write_some(std::span<const std::uint8_t> bytes) {
  if (controller_ < 0) return static_cast<long>(bytes.size());
  return static_cast<long>(::write(controller_, bytes.data(), bytes.size()));
}

// Either descriptor may be missing when the constructor fails halfway; resetting both makes a
// second call harmless.
void PseudoTerminal::close_device() {
  if (controller_ >= 0) ::close(controller_);
  if (device_side_ >= 0) ::close(device_side_);
  controller_ = -1;
  device_side_ = -1;
}

}  // namespace fpdrv::line
