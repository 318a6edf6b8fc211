/*
 * Tests the helpers with which dot-commands read their arguments: numbers within a range,
 * keywords, single bytes and the number of words. Each takes the command's name first and puts it
 * into its error text. A bad argument ends in a ScriptFailure, so the tests catch that and compare
 * the full message.
 */
#include "console/script/dot_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/script/script_error.h"

namespace fpdrv::console {
namespace {

// An empty result means that nothing was thrown; exceptions other than ScriptFailure pass through
// and fail the test.
std::string failure_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const ScriptFailure& failure) {
    return failure.what();
  }
  return "";
}

TEST(DotArguments, NumbersInHexOrDecimalWithinTheirRange) {
  EXPECT_EQ(dot_number("printer", "0x2A", 0, 255), 42);
  EXPECT_EQ(dot_number("printer", "0X2a", 0, 255), 42);
  EXPECT_EQ(dot_number("printer", "255", 0, 255), 255);
  EXPECT_EQ(dot_number("wait", "-5", -10, 10), -5);
  // 256 is a number outside the range, so the message gives the range; twenty nines exceed 64 bits
  // and are reported as no number.
  const struct {
    const char* word;
    const char* error;
  } bad[] = {
      {"256", ".printer: bad argument '256' (expected 0 to 255)"},
      {"0x100", ".printer: bad argument '0x100' (expected 0 to 255)"},
      {"12x", ".printer: bad argument '12x' (expected a number)"},
      {"0x", ".printer: bad argument '0x' (expected a number)"},
      {"", ".printer: bad argument '' (expected a number)"},
      {"99999999999999999999", ".printer: bad argument '99999999999999999999' (expected a number)"},
  };
  for (const auto& b : bad) {
    EXPECT_EQ(failure_of([&] { dot_number("printer", b.word, 0, 255); }), b.error) << b.word;
  }
}

TEST(DotArguments, KeywordsIgnoreCase) {
  EXPECT_EQ(dot_keyword("trace", "ON", {"off", "on"}), 1U);
  EXPECT_EQ(failure_of([] {
              dot_keyword("printer", "maybe", {"low", "high", "auto"});
            }),
            ".printer: bad argument 'maybe' (expected low, high or auto)");
}

TEST(DotArguments, BytesAsNumbersOrQuotedCharacters) {
  EXPECT_EQ(dot_byte("printer", "'*'"), 0x2A);
  // One character, though two bytes in UTF-8: it is converted to code page 852 and gives one byte
  // there.
  EXPECT_EQ(dot_byte("printer", "\"ą\""), 0xA5);
  EXPECT_EQ(dot_byte("printer", "0x1B"), 0x1B);
  EXPECT_EQ(failure_of([] { dot_byte("printer", "'ab'"); }),
            ".printer: bad argument ''ab'' (expected one character)");
  EXPECT_EQ(failure_of([] { dot_byte("printer", "'€'"); }),
            ".printer: bad argument ''€'' (character U+20AC '€' is not in code page 852)");
}

TEST(DotArguments, WordCount) {
  const std::vector<std::string> words{"a", "b"};
  EXPECT_EQ(failure_of([&] { expect_words("time", words, 1, "HH:MM:SS"); }),
            "usage: .time HH:MM:SS");
  EXPECT_EQ(failure_of([&] { expect_words("time", words, 2, "HH:MM:SS"); }), "");
}

}  // namespace
}  // namespace fpdrv::console
