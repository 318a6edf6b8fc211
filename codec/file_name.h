// File names as this program holds them, UTF-8 (scripts, the command line, the C
// interface), in the form the system opens them by.
#pragma once

#include <filesystem>
#include <string>

namespace fpdrv::codec {

// Windows opens files by UTF-16 names: a UTF-8 name given as bytes would be read in the
// ANSI code page, and a name outside it (or any Polish letter on a Western one) would
// name another file or none. A name that is not UTF-8 is taken in the ANSI code page.
// Elsewhere the name's bytes are the name.
inline std::filesystem::path file_path(const std::string& utf8_name) {
#ifdef _WIN32
  try {
    return std::filesystem::path(std::u8string(utf8_name.begin(), utf8_name.end()));
  } catch (const std::exception&) {
    return std::filesystem::path(utf8_name);
  }
#else
  return std::filesystem::path(utf8_name);
#endif
}

}  // namespace fpdrv::codec
