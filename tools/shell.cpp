#include <readline/history.h>
#include <readline/readline.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "console/parser.h"
#include "console/session.h"
#include "tools/commands.h"
#include "tools/version.h"

namespace fpdrv::tools {
namespace {

constexpr const char* kPrompt = "fpdrv> ";

bool is_quit(const std::string& line) {
  const auto first = line.find_first_not_of(" \t");
  if (first == std::string::npos) return false;
  const auto last = line.find_last_not_of(" \t\r");
  return console::to_lower_ascii(line.substr(first, last - first + 1)) == "quit";
}

// One line of input: with line editing and history on a terminal, plain otherwise.
std::optional<std::string> read_line(bool interactive) {
  if (interactive) {
    std::unique_ptr<char, decltype(&std::free)> line(readline(kPrompt), &std::free);
    if (!line) return std::nullopt;
    if (line.get()[0] != '\0') add_history(line.get());
    return std::string(line.get());
  }
  std::string line;
  if (!std::getline(std::cin, line)) return std::nullopt;
  return line;
}

}  // namespace

int run_shell(const console::SessionOptions& options) {
  const bool interactive = isatty(STDIN_FILENO) != 0;
  console::Session session(options, std::cout);
  session.interpreter().set_echo_results(true);
  if (interactive) {
    std::cout << "fpdrv " << kVersion << " shell. Statements as in scripts (? CFERROR()), "
              << "dot-commands (.state); quit or Ctrl-D ends.\n";
  }
  const char* name = interactive ? "<shell>" : "<stdin>";
  int line_number = 0;
  while (const auto line = read_line(interactive)) {
    ++line_number;
    if (is_quit(*line)) break;
    if (const auto error = session.run_line(*line, name, line_number)) {
      std::cout.flush();
      std::cerr << error->to_string() << std::endl;
    }
  }
  if (interactive) std::cout << '\n';
  return kExitOk;
}

}  // namespace fpdrv::tools
