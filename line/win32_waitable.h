// Windows waits on handles, not descriptors. Where the line's interfaces take a
// descriptor (Device::fd(), RealTimePacer::watch), Windows code passes the number this
// registry gave a waitable handle (an event set when input is there). The numbers are far
// above any C runtime descriptor, so one is never taken for the other.
#pragma once

#include <string>

namespace fpdrv::line::win32 {

using Handle = void*;  // a Win32 HANDLE, without <windows.h> in every user's header

// A number for handle until it is forgotten; the handle stays the caller's to close.
int number_for(Handle handle);
void forget(int number);
// The handle of a number, or null for one that is not (or no longer) registered.
Handle handle_of(int number);

// The system's text for a Win32 error code (GetLastError()), in UTF-8, without the
// trailing full stop and line end.
std::string error_text(unsigned long error_code);

// A UTF-8 text as UTF-16 for the wide Win32 calls, and back.
std::wstring widened(const std::string& text);
std::string narrowed(const std::wstring& text);

}  // namespace fpdrv::line::win32
