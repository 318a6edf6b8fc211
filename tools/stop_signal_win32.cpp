// Ctrl-C, Ctrl-Break and the console window closing, on Windows: a console control
// handler sets an event that the pacer watches among the devices, so the program ends
// in order as it does on a signal elsewhere.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "line/win32_waitable.h"
#include "tools/stop_signal.h"

namespace fpdrv::tools {

namespace {

HANDLE stop_event = nullptr;
int stop_number = -1;

BOOL WINAPI on_control_event(DWORD type) {
  SetEvent(stop_event);
  // Windows ends the process once this returns from a close, log-off or shut-down:
  // the main thread gets a moment to end in order first.
  if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) {
    Sleep(2000);
  }
  return TRUE;
}

}  // namespace

int stop_signal_fd() {
  if (stop_number >= 0) return stop_number;
  stop_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (stop_event == nullptr) return -1;
  SetConsoleCtrlHandler(on_control_event, TRUE);
  stop_number = line::win32::number_for(stop_event);
  return stop_number;
}

}  // namespace fpdrv::tools
