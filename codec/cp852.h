// Code page 852 (the printer's and the driver's character set) <-> UTF-8 (scripts and
// the terminal). Bytes 0x00 to 0x7F are ASCII in both.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fpdrv::codec {

// The Unicode code point of a code page 852 byte.
char32_t cp852_to_code_point(std::uint8_t byte);
// The code page 852 byte of a code point; none when the code page lacks it.
std::optional<std::uint8_t> code_point_to_cp852(char32_t code_point);

// Code page 852 bytes as UTF-8. Every byte has a character, so this cannot fail.
std::string cp852_to_utf8(std::string_view cp852);

struct Utf8Decoding {
  std::string cp852;  // the converted text, when error is empty
  std::string error;  // why the text cannot be converted
  bool ok() const { return error.empty(); }
};

// UTF-8 as code page 852 bytes. Fails on malformed UTF-8 and on a character that code
// page 852 lacks; the error names the character ("character U+20AC '€' is not in code
// page 852").
Utf8Decoding utf8_to_cp852(std::string_view utf8);

// The same, appending to out (so that a buffer's capacity is reused). On failure error
// says why and out holds what came before the fault.
void append_cp852_as_utf8(std::string_view cp852, std::string& out);
bool append_utf8_as_cp852(std::string_view utf8, std::string& out, std::string& error);

// Upper and lower case of code page 852 bytes: the ASCII letters and the Polish letters
// change to their partners, every other byte (a NUL included) stays as it is.
std::uint8_t cp852_upper(std::uint8_t byte);
std::uint8_t cp852_lower(std::uint8_t byte);
std::string cp852_to_upper(std::string_view cp852);
std::string cp852_to_lower(std::string_view cp852);

// Appends the UTF-8 form of a code point (which must be a valid scalar value).
void append_utf8(std::string& out, char32_t code_point);

}  // namespace fpdrv::codec
