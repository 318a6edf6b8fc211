// fpdrv shell: the script language interactively, on a terminal (see shell_input.h) or
// from standard input read plainly.
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "console/help.h"
#include "console/script/parser.h"
#include "console/session.h"
#include "tools/commands.h"
#include "tools/shell_input.h"
#include "tools/version.h"

namespace fpdrv::tools {
namespace {

std::string trimmed(const std::string& line) {
  const auto first = line.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = line.find_last_not_of(" \t\r");
  return line.substr(first, last - first + 1);
}

std::string trimmed_lower(const std::string& line) {
  return console::to_lower_ascii(trimmed(line));
}

// A write cut short by Ctrl-C leaves the stream's error state behind; the next statement
// writes afresh.
void clear_output_error() {
  std::cout.clear();
  std::clearerr(stdout);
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
  // QUIT ends the shell as it ends a program (also in the file run first).
  while (!interpreter.quit_requested()) {
    const auto line = terminal ? terminal->read_line(interpreter.in_block()) : plain_line();
    if (!line && interpreter.in_block()) {
      // End of input inside a block: the block is dropped and the shell leaves as exit does.
      interpreter.discard_block();
      std::cout << "\n(the unfinished block was dropped)";
    }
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
      // The topic as typed: a name is shown in its own case.
      const std::string typed = trimmed(*line);
      const std::string topic = word == "help" ? "" : trimmed(typed.substr(5));
      if (topic.empty()) {
        console::print_help_overview(std::cout, "help");
      } else if (!console::print_help_topic(std::cout, topic, "help")) {
        std::cout << console::unknown_help_topic(topic) << "; help alone lists them\n";
      }
      continue;
    }
    take_interrupt();
    clear_output_error();
    if (const auto error = session.run_line(*line, name, line_number)) {
      std::cout.flush();
      std::cerr << error->to_string() << std::endl;
      if (interpreter.in_block()) {
        std::cerr << "(the line was left out; go on with the block, or Ctrl-C drops it)"
                  << std::endl;
      }
    }
    take_interrupt();
    clear_output_error();
  }
  if (terminal) {
    std::cout << '\n';
    terminal.reset();
  }
  // A replay that differed, or that the session left unfinished, ends as a run's does.
  if (const auto divergence = session.replay_divergence(true)) {
    std::cerr << "fpdrv: replay: " << divergence->text() << '\n';
    return with_trace_written(session, kExitReplayDiffers);
  }
  return with_trace_written(session, kExitOk);
}

}  // namespace fpdrv::tools
