#include "line/win32_waitable.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <mutex>
#include <unordered_map>

namespace fpdrv::line::win32 {

namespace {

constexpr int kFirstNumber = 1 << 20;

struct Registry {
  std::mutex mutex;
  std::unordered_map<int, Handle> handles;
  int next = kFirstNumber;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

int number_for(Handle handle) {
  Registry& r = registry();
  const std::lock_guard lock(r.mutex);
  const int number = r.next++;
  if (r.next < kFirstNumber) r.next = kFirstNumber;  // wrapped after 2^31 registrations
  r.handles[number] = handle;
  return number;
}

void forget(int number) {
  Registry& r = registry();
  const std::lock_guard lock(r.mutex);
  r.handles.erase(number);
}

Handle handle_of(int number) {
  Registry& r = registry();
  const std::lock_guard lock(r.mutex);
  const auto found = r.handles.find(number);
  return found == r.handles.end() ? nullptr : found->second;
}

std::string error_text(unsigned long error_code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error_code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
      reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length > 0 && buffer != nullptr ? std::wstring(buffer, length) : L"";
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' ||
                           text.back() == L'.')) {
    text.pop_back();
  }
  if (text.empty()) return "Windows error " + std::to_string(error_code);
  return narrowed(text);
}

std::wstring widened(const std::string& text) {
  if (text.empty()) return {};
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string narrowed(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size,
                      nullptr, nullptr);
  return narrow;
}

}  // namespace fpdrv::line::win32
