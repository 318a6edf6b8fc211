#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "tools/platform.h"

namespace fpdrv::tools {

// Standard input, output or error closed by whoever started us: the descriptor is taken
// by /dev/null, so that a device opened later cannot get its number (the results and
// messages would go out on the serial line, and its input be read as commands). It is
// opened for reading only: output written there fails as it would on a closed descriptor.
void prepare_standard_streams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null_fd = ::open("/dev/null", O_RDONLY);
    if (null_fd >= 0 && null_fd != fd) {
      dup2(null_fd, fd);
      ::close(null_fd);
    }
  }
}

int standard_input_fd() {
  return STDIN_FILENO;
}

long read_standard_input(char* buffer, std::size_t size) {
  return static_cast<long>(::read(STDIN_FILENO, buffer, size));
}

// A program started in the background by a script gets /dev/null as its standard input;
// that is no input to end at, so such a printer runs until a stop signal.
bool input_is_null_device() {
  struct stat input {};
  struct stat null_device {};
  return ::fstat(STDIN_FILENO, &input) == 0 && ::stat("/dev/null", &null_device) == 0 &&
         S_ISCHR(input.st_mode) && input.st_rdev == null_device.st_rdev;
}

// A terminal's input belongs to its foreground job: a background job reading it is
// stopped (SIGTTIN) and serves nobody until brought back. So a printer started with & in
// an interactive shell reads its input only while it is in the foreground.
bool input_is_background_terminal() {
  if (!isatty(STDIN_FILENO)) return false;
  const pid_t foreground = tcgetpgrp(STDIN_FILENO);
  return foreground > 0 && foreground != getpgrp();
}

bool same_device(const std::string& first, const std::string& second) {
  struct stat a {};
  struct stat b {};
  return ::stat(first.c_str(), &a) == 0 && ::stat(second.c_str(), &b) == 0 &&
         a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace fpdrv::tools
