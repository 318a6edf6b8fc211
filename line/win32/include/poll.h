// Windows has no poll(): this gives the real-time pacer's interface its vocabulary there.
// A "descriptor" is a number that line/win32_waitable.h gives a waitable handle; POLLIN
// means that handle is signalled.
#pragma once

#define POLLIN 0x0001
#define POLLPRI 0x0002
#define POLLOUT 0x0004
#define POLLERR 0x0008
#define POLLHUP 0x0010
#define POLLNVAL 0x0020

struct pollfd {
  int fd;
  short events;
  short revents;
};
