// fpdrv shell: the script language interactively, on a terminal (see shell_input.h) or
// from standard input read plainly.
#include <iostream>
#include <optional>
#include <string>

#include "console/help.h"
#include "console/parser.h"
#include "console/session.h"
#include "tools/commands.h"
#include "tools/shell_input.h"
#include "tools/version.h"

namespace fpdrv::tools {
namespace {

std::string trimmed_lower(const std::string& line) {
  const auto first = line.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = line.find_last_not_of(" \t\r");
  return console::to_lower_ascii(line.substr(first, last - first + 1));
}

// One line of standard input that is no terminal.
std::optional<std::string> plain_line() {
  std::string line;
  if (!std::getline(std::cin, line)) return std::nullopt;
  return line;
}

}  // namespace

int run_shell(const console::SessionOptions& options, const std::string& first_file) {
  const bool interactive = input_is_terminal();
  console::Session session(options, std::cout);
  console::Interpreter& interpreter = session.interpreter();
  interpreter.set_echo_results(true);
  interpreter.set_explain(&std::cout);
  interpreter.set_interrupt_check([] { return interrupt_pending(); });

  std::optional<InteractiveInput> terminal;
  if (interactive) {
    terminal.emplace(session);
    std::cout << "fpdrv " << kVersion << " shell. Statements as in scripts (? CFERROR()), "
              << "dot-commands (.state); help, " << InteractiveInput::keys_help() << ".\n";
  }

  if (!first_file.empty()) {
    if (const auto error = session.run_file(first_file)) {
      std::cout.flush();
      std::cerr << error->to_string() << std::endl;
    }
    take_interrupt();
  }

  const char* name = interactive ? "<shell>" : "<stdin>";
  int line_number = 0;
  bool warned_open_receipt = false;
  for (;;) {
    const auto line = terminal ? terminal->read_line(interpreter.in_block()) : plain_line();
    const std::string word = line ? trimmed_lower(*line) : "exit";
    if (!interpreter.in_block() && (word == "exit" || word == "quit")) {
      if (session.driver().state.receipt_open != 0 && !warned_open_receipt) {
        warned_open_receipt = true;
        std::cout << (line ? "" : "\n")
                  << "A receipt is still open: CFENDTICKE(...) closes it, CFCANCELTI() "
                     "cancels it. exit (or Ctrl-D) again leaves anyway.\n";
        continue;
      }
      break;
    }
    if (!line) break;
    ++line_number;
    if (!interpreter.in_block() && (word == "help" || word.starts_with("help "))) {
      const std::string topic = word == "help" ? "" : trimmed_lower(word.substr(5));
      if (topic.empty()) {
        console::print_help_overview(std::cout);
      } else if (!console::print_help_topic(std::cout, topic)) {
        std::cout << console::unknown_help_topic(topic) << "; help alone lists them\n";
      }
      continue;
    }
    take_interrupt();
    if (const auto error = session.run_line(*line, name, line_number)) {
      std::cout.flush();
      std::cerr << error->to_string() << std::endl;
      if (interpreter.in_block()) {
        std::cerr << "(the line was left out; go on with the block, or Ctrl-C drops it)"
                  << std::endl;
      }
    }
    take_interrupt();
  }
  if (terminal) {
    std::cout << '\n';
    terminal.reset();
  }
  return with_trace_written(session, kExitOk);
}

}  // namespace fpdrv::tools
