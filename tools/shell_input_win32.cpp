// The shell's interactive input on Windows: the console's own line editing (arrows,
// F7 for the history of this session), read as UTF-16 and handed on as UTF-8; Ctrl-C
// through a console control handler.
#include <atomic>
#include <iostream>
#include <string>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "line/win32_waitable.h"
#include "tools/shell_input.h"

namespace fpdrv::tools {

namespace {

std::atomic<bool> g_interrupted = false;
console::Session* g_session = nullptr;

BOOL WINAPI on_control_event(DWORD type) {
  if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;  // the default: end
  g_interrupted = true;
  return TRUE;
}

}  // namespace

bool input_is_terminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

bool take_interrupt() {
  return g_interrupted.exchange(false);
}

bool interrupt_pending() {
  return g_interrupted;
}

InteractiveInput::InteractiveInput(console::Session& session) {
  g_session = &session;
  SetConsoleCtrlHandler(on_control_event, TRUE);
}

InteractiveInput::~InteractiveInput() {
  SetConsoleCtrlHandler(on_control_event, FALSE);
  g_session = nullptr;
}

std::optional<std::string> InteractiveInput::read_line(bool continuing) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  std::cout << (continuing ? kContinuationPrompt : kPrompt) << std::flush;
  std::wstring line;
  for (;;) {
    wchar_t buffer[512];
    DWORD got = 0;
    const bool read = ReadConsoleW(input, buffer, 512, &got, nullptr) != 0;
    if (take_interrupt()) {  // Ctrl-C: the line and an unfinished block are dropped
      if (g_session != nullptr) g_session->interpreter().discard_block();
      std::cout << "^C\n" << kPrompt << std::flush;
      line.clear();
      continue;
    }
    if (!read || got == 0) return std::nullopt;
    line.append(buffer, got);
    if (line.front() == L'\x1a') return std::nullopt;  // Ctrl-Z, Enter
    if (line.back() == L'\n') break;
  }
  while (!line.empty() && (line.back() == L'\n' || line.back() == L'\r')) line.pop_back();
  return line::win32::narrowed(line);
}

const char* InteractiveInput::keys_help() {
  return "exit or Ctrl-Z Enter ends";
}

}  // namespace fpdrv::tools
