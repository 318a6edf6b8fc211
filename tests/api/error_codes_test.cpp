// The error codes by name: the header's FPDRV_CFE_ enum and the Python module's ErrorCode
// state the driver's table, every code once, under its name; the library names the same.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "driver/common/result.h"
#include "fpdrv/fpdrv.h"

namespace fpdrv::testing {
namespace {

std::string read_source(const std::string& relative) {
  // A file that cannot be opened gives an empty string, not an error, so a wrong path shows up in
  // the callers as an empty map or a missing class.
  std::ifstream in(std::string(FPDRV_SOURCE_DIR) + "/" + relative);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// name -> code of every "PREFIXNAME = NUMBER" in text.
std::map<std::string, long> names_in(const std::string& text, const std::string& prefix) {
  std::map<std::string, long> found;
  // The word boundary keeps a prefix that begins with a letter from matching inside a longer
  // identifier. A prefix of spaces is tied to the line start instead, so four spaces match exactly
  // that indent and a deeper line is passed over.
  const std::string start = std::isalpha(static_cast<unsigned char>(prefix[0])) ? "\\b" : "\n";
  const std::regex entry(start + prefix + "([A-Z0-9_]+) = (0x[0-9A-Fa-f]+|[0-9]+)\\b");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), entry);
       it != std::sregex_iterator(); ++it) {
    const std::string name = (*it)[1];
    EXPECT_FALSE(found.contains(name)) << prefix << name << " twice";
    // Base 0 lets the number's own form choose its base: 0x10 gives 16 and 10 gives 10.
    found[name] = std::stol((*it)[2], nullptr, 0);
  }
  return found;
}

std::map<std::string, long> driver_table() {
  std::map<std::string, long> table;
  for (const ErrorCodeName& entry : kErrorCodeNames) table[std::string(entry.name)] = entry.code;
  return table;
}

TEST(ErrorCodes, TheHeaderNamesEveryCodeOfTheDriver) {
  EXPECT_EQ(names_in(read_source("api/include/fpdrv/fpdrv.h"), "FPDRV_CFE_"), driver_table());
  EXPECT_EQ(FPDRV_CFE_NO_PAPER, CFE_NO_PAPER);  // the enum compiles to the same numbers
  EXPECT_EQ(FPDRV_CFE_PRINTER_LINK, CFE_PRINTER_LINK);
}

TEST(ErrorCodes, ThePythonModuleNamesEveryCodeOfTheDriver) {
  const std::string module = read_source("api/python/fpdrv/__init__.py");
  const auto start = module.find("class ErrorCode(");
  ASSERT_NE(start, std::string::npos);
  // When no class follows, end is npos and the length below is merely too long, which substr cuts
  // at the end of the text.
  const auto end = module.find("\nclass ", start + 1);
  EXPECT_EQ(names_in(module.substr(start, end - start), "    "), driver_table());
}

TEST(ErrorCodes, TheLibraryNamesEachCodeAndNothingElse) {
  std::size_t named = 0;
  for (int code = INT16_MIN; code <= INT16_MAX; ++code) {
    const char* name = fpdrv_error_code_name(code);
    const std::string_view expected = error_code_name(static_cast<ErrorCode>(code));
    if (name == nullptr) {
      EXPECT_TRUE(expected.empty()) << code;
      continue;
    }
    ++named;
    EXPECT_EQ(name, expected) << code;
  }
  // Two table entries sharing one code would pass the loop but leave this count short.
  EXPECT_EQ(named, kErrorCodeNames.size());
  // Cut to 16 bits this value would be CFE_NO_PAPER again, so null shows that the whole int
  // counts.
  EXPECT_EQ(fpdrv_error_code_name(0x10000 + CFE_NO_PAPER), nullptr);
}

TEST(Version, TheHeaderStatesTheLibrarysVersion) {
  EXPECT_STREQ(fpdrv_version(), FPDRV_VERSION);
  EXPECT_EQ(std::to_string(FPDRV_VERSION_MAJOR) + "." + std::to_string(FPDRV_VERSION_MINOR) + "." +
                std::to_string(FPDRV_VERSION_PATCH),
            FPDRV_VERSION);
  static_assert(FPDRV_VERSION_NUMBER >= FPDRV_MAKE_VERSION(0, 1, 0));
}

}  // namespace
}  // namespace fpdrv::testing
