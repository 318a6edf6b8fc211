// What the program does differently on POSIX systems and on Windows: its standard
// streams, standard input read while it waits on devices, and telling two device names
// apart. In platform_posix.cpp and platform_win32.cpp.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace fpdrv::tools {

// Called first in main(). POSIX: a standard descriptor closed by whoever started us is
// held by /dev/null, so a device opened later cannot take its number. Windows: the
// console takes and shows UTF-8, and the streams carry "\n" as it is.
void prepare_standard_streams();

// The descriptor the pacer watches for standard input (on Windows, the number of an
// event that a thread reading standard input sets; see line/win32_waitable.h).
int standard_input_fd();
// What standard input has now, up to size bytes: 0 at its end, -1 with errno EAGAIN when
// nothing is there yet, -1 with another errno on an error.
long read_standard_input(char* buffer, std::size_t size);

// Standard input is the null device (a background job's input): there is nothing to end at.
bool input_is_null_device();
// Standard input is a terminal whose foreground is another job (never on Windows).
bool input_is_background_terminal();

#ifdef _WIN32
// The words after the program's name, UTF-16 as Windows gives them, in UTF-8.
std::vector<std::string> command_line_words(int argc, wchar_t** argv);
#endif

// Both names open one device (the same path twice, or a link to the other).
bool same_device(const std::string& first, const std::string& second);

}  // namespace fpdrv::tools
