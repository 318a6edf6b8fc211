#include "tools/stop_signal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace fpdrv::tools {

namespace {

int pipe_fds[2] = {-1, -1};

extern "C" void on_stop_signal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(pipe_fds[1], &byte, 1);
  errno = saved;
}

}  // namespace

int stop_signal_fd() {
  if (pipe_fds[0] >= 0) return pipe_fds[0];
  if (pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  for (const int stop : {SIGINT, SIGTERM, SIGHUP}) sigaction(stop, &action, nullptr);
  // Output to a pipe whose reader has gone (| head) fails on write, which the program
  // reports as it ends, instead of killing it before it removes its link.
  signal(SIGPIPE, SIG_IGN);
  return pipe_fds[0];
}

}  // namespace fpdrv::tools
