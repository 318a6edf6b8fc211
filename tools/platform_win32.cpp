// The program's platform parts on Windows. Windows cannot wait on standard input with
// other handles (a pipe or the console has no overlapped read that works alike), so a
// thread reads it and sets an event the pacer watches.
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "line/win32_waitable.h"
#include "tools/platform.h"

namespace fpdrv::tools {

namespace {

// What the reading thread has read and the program has not yet taken.
struct InputQueue {
  static constexpr std::size_t kMaxWaiting = 64 * 1024;  // the thread waits beyond this
  std::mutex mutex;
  std::condition_variable room;
  std::string waiting;
  bool ended = false;
  HANDLE ready = nullptr;  // manual-reset: set while something (or the end) is waiting
  int number = -1;
};

InputQueue& input_queue() {
  static InputQueue queue;
  return queue;
}

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

// One read of standard input: the console's UTF-16 as UTF-8, anything else as bytes.
// False at the end of input.
bool read_some(HANDLE input, bool console, std::string& text) {
  if (console) {
    wchar_t wide[1024];
    DWORD got = 0;
    if (!ReadConsoleW(input, wide, 1024, &got, nullptr)) return false;
    const std::wstring read(wide, got);
    if (!read.empty() && read.front() == L'\x1a') return false;  // Ctrl-Z, Enter
    text = line::win32::narrowed(read);
    return true;  // nothing read (Ctrl-C pressed) is no end
  }
  char bytes[4096];
  DWORD got = 0;
  if (!ReadFile(input, bytes, sizeof bytes, &got, nullptr) || got == 0) return false;
  text.assign(bytes, got);
  return true;
}

void read_input_forever(HANDLE input) {
  InputQueue& queue = input_queue();
  const bool console = is_console(input);
  std::string text;
  for (;;) {
    const bool more = read_some(input, console, text);
    std::unique_lock lock(queue.mutex);
    if (!more) {
      queue.ended = true;
      SetEvent(queue.ready);
      return;
    }
    if (text.empty()) continue;
    queue.waiting += text;
    SetEvent(queue.ready);
    queue.room.wait(lock, [&] { return queue.waiting.size() < InputQueue::kMaxWaiting; });
  }
}

std::string normalized_device_name(std::string name) {
  if (name.rfind("\\\\.\\", 0) == 0) name.erase(0, 4);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

}  // namespace

void prepare_standard_streams() {
  SetConsoleOutputCP(CP_UTF8);
  SetConsoleCP(CP_UTF8);
  // "\n" as it is, as on other systems: outputs compare byte for byte, and scripts read
  // from standard input keep their own line ends.
  for (FILE* stream : {stdin, stdout, stderr}) _setmode(_fileno(stream), _O_BINARY);
}

int standard_input_fd() {
  InputQueue& queue = input_queue();
  const std::lock_guard lock(queue.mutex);
  if (queue.number >= 0) return queue.number;
  queue.ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  queue.number = line::win32::number_for(queue.ready);
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (input == nullptr || input == INVALID_HANDLE_VALUE) {
    queue.ended = true;
    SetEvent(queue.ready);
  } else {
    std::thread(read_input_forever, input).detach();  // ends with the process
  }
  return queue.number;
}

long read_standard_input(char* buffer, std::size_t size) {
  InputQueue& queue = input_queue();
  const std::lock_guard lock(queue.mutex);
  if (queue.waiting.empty()) {
    if (queue.ended) return 0;
    errno = EAGAIN;
    return -1;
  }
  const std::size_t count = std::min(size, queue.waiting.size());
  queue.waiting.copy(buffer, count);
  queue.waiting.erase(0, count);
  if (queue.waiting.empty() && !queue.ended) ResetEvent(queue.ready);
  queue.room.notify_one();
  return static_cast<long>(count);
}

// NUL is a character device that is no console; no standard input at all (a program
// started without one) is as good as NUL.
bool input_is_null_device() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (input == nullptr || input == INVALID_HANDLE_VALUE) return true;
  return GetFileType(input) == FILE_TYPE_CHAR && !is_console(input);
}

bool input_is_background_terminal() {
  return false;  // Windows consoles have no background jobs
}

std::vector<std::string> command_line_words(int argc, wchar_t** argv) {
  std::vector<std::string> words;
  for (int index = 1; index < argc; ++index) words.push_back(line::win32::narrowed(argv[index]));
  return words;
}

bool same_device(const std::string& first, const std::string& second) {
  return normalized_device_name(first) == normalized_device_name(second);
}

}  // namespace fpdrv::tools
