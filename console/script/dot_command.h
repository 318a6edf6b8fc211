// Dot-commands: lines starting with '.' talk to the session rather than to the driver.
// Each is a handler registered by name; helpers parse the usual kinds of argument.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace fpdrv::console {

// The words after the command's name; a quoted word keeps its quotes.
using DotArgs = std::span<const std::string>;
// Prints what it shows on out; throws ScriptFailure for a bad argument.
using DotCommand = std::function<void(DotArgs args, std::ostream& out)>;

// Argument helpers; each throws ScriptFailure with a message naming the command.
// Exactly count words, else "usage: .command usage".
void expect_words(std::string_view command, DotArgs args, std::size_t count,
                  std::string_view usage);
// A number written as 0x.. or in decimal, from minimum to maximum.
std::int64_t dot_number(std::string_view command, std::string_view word, std::int64_t minimum,
                        std::int64_t maximum);
// One of the given keywords (case-insensitive); its index in the list.
std::size_t dot_keyword(std::string_view command, std::string_view word,
                        std::initializer_list<std::string_view> keywords);
// A byte written as a number (0x2A, 42) or as one quoted character ('*'), the latter
// converted to code page 852.
std::uint8_t dot_byte(std::string_view command, std::string_view word);
// A file name, written plain or in double or single quotes (for names with blanks).
std::string dot_path(std::string_view word);

}  // namespace fpdrv::console
