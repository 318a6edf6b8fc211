#include <readline/history.h>
#include <readline/readline.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/builtins.h"
#include "console/help.h"
#include "console/parser.h"
#include "console/printer_command.h"
#include "console/session.h"
#include "driver/host/catalogue.h"
#include "tools/commands.h"
#include "tools/version.h"

namespace fpdrv::tools {
namespace {

constexpr const char* kPrompt = "fpdrv> ";
constexpr const char* kContinuationPrompt = "  ...> ";  // inside an unfinished block
constexpr int kHistoryLength = 1000;

volatile std::sig_atomic_t g_interrupted = 0;
console::Session* g_session = nullptr;  // for the readline callbacks
bool g_in_readline = false;

void on_interrupt(int) {
  g_interrupted = 1;
}

bool take_interrupt() {
  const bool interrupted = g_interrupted != 0;
  g_interrupted = 0;
  return interrupted;
}

// Ctrl-C while a line is being typed: the line (and an unfinished block) is dropped and
// a fresh prompt shown. Readline calls this when a signal interrupts its read.
int on_signal_event() {
  if (g_in_readline && take_interrupt()) {
    if (g_session != nullptr) g_session->interpreter().discard_block();
    rl_replace_line("", 0);
    std::fputs("^C\n", rl_outstream != nullptr ? rl_outstream : stdout);
    rl_set_prompt(kPrompt);
    rl_on_new_line();
    rl_redisplay();
  }
  return 0;
}

std::string history_path() {
  const char* state_home = std::getenv("XDG_STATE_HOME");
  std::filesystem::path base;
  if (state_home != nullptr && *state_home != '\0') {
    base = state_home;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    base = std::filesystem::path(home) / ".local" / "state";
  } else {
    return {};
  }
  return (base / "fpdrv" / "history").string();
}

// Tab completion: dot-commands after a leading '.'; after a dot-command, its own words
// (.printer's subcommands, .trace's modes, file names for .run, names for .help);
// otherwise host functions, built-ins, statement keywords and variables; matched ignoring
// case.
std::vector<std::string> g_candidates;
// The host functions and built-ins among them: a sole match of one is followed by '('.
std::vector<std::string> g_functions;

char* next_candidate(const char* text, int state) {
  static std::size_t index = 0;
  if (state == 0) index = 0;
  const std::string typed = console::to_upper_ascii(text);
  while (index < g_candidates.size()) {
    const std::string& candidate = g_candidates[index++];
    if (console::to_upper_ascii(candidate).starts_with(typed)) return strdup(candidate.c_str());
  }
  return nullptr;
}

// The words of the line before the one being completed.
std::vector<std::string> words_before(int start) {
  std::vector<std::string> words;
  const std::string_view line(rl_line_buffer, static_cast<std::size_t>(start));
  std::size_t i = 0;
  while (i < line.size()) {
    const std::size_t first = line.find_first_not_of(" \t", i);
    if (first == std::string_view::npos) break;
    const std::size_t end = std::min(line.find_first_of(" \t", first), line.size());
    words.emplace_back(line.substr(first, end - first));
    i = end;
  }
  return words;
}

void add_names(const console::Interpreter& interpreter) {
  for (std::size_t i = 0; i < fpdrv::host_function_count(); ++i) {
    g_candidates.emplace_back(fpdrv::host_function_name(fpdrv::host_function_at(i)));
  }
  for (const std::string& name : console::builtin_names()) g_candidates.push_back(name);
  g_functions = g_candidates;
  for (std::string_view keyword : console::statement_keywords()) g_candidates.emplace_back(keyword);
  for (const std::string& name : interpreter.variable_names()) {
    g_candidates.push_back(console::to_lower_ascii(name));
  }
  for (const char* word : {"help", "exit", "quit"}) g_candidates.emplace_back(word);
}

char** complete(const char* text, int start, int) {
  rl_attempted_completion_over = 1;  // no file names
  g_candidates.clear();
  g_functions.clear();
  if (g_session == nullptr) return nullptr;
  const console::Interpreter& interpreter = g_session->interpreter();
  const std::vector<std::string> before = words_before(start);
  if (before.empty() && text[0] == '.') {
    for (const std::string& name : interpreter.dot_command_names())
      g_candidates.push_back("." + name);
  } else if (!before.empty() && before.front().starts_with('.')) {
    const std::string command = console::to_lower_ascii(before.front());
    if (command == ".run" || (command == ".trace" && before.size() == 2)) {
      rl_attempted_completion_over = 0;  // a file name
      return nullptr;
    }
    if (command == ".printer" && before.size() == 1)
      g_candidates = console::printer_subcommand_names();
    if (command == ".trace" && before.size() == 1) g_candidates = {"on", "off", "times", "plain"};
    if (command == ".help" && before.size() == 1) {
      for (std::size_t i = 0; i < fpdrv::host_function_count(); ++i) {
        g_candidates.emplace_back(fpdrv::host_function_name(fpdrv::host_function_at(i)));
      }
      for (const std::string& name : console::builtin_names()) g_candidates.push_back(name);
      g_candidates.emplace_back("language");
    }
  } else {
    add_names(interpreter);
  }
  char** matches = rl_completion_matches(text, next_candidate);
  if (matches != nullptr && matches[1] == nullptr &&
      std::find(g_functions.begin(), g_functions.end(), matches[0]) != g_functions.end()) {
    rl_completion_append_character = '(';  // a call's arguments follow
  }
  return matches;
}

std::string trimmed_lower(const std::string& line) {
  const auto first = line.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = line.find_last_not_of(" \t\r");
  return console::to_lower_ascii(line.substr(first, last - first + 1));
}

// One line of input: with line editing and history on a terminal, plain otherwise.
std::optional<std::string> read_line(bool interactive, bool continuing) {
  if (interactive) {
    g_in_readline = true;
    std::unique_ptr<char, decltype(&std::free)> line(
        readline(continuing ? kContinuationPrompt : kPrompt), &std::free);
    g_in_readline = false;
    if (!line) return std::nullopt;
    if (line.get()[0] != '\0') add_history(line.get());
    return std::string(line.get());
  }
  std::string line;
  if (!std::getline(std::cin, line)) return std::nullopt;
  return line;
}

}  // namespace

int run_shell(const console::SessionOptions& options, const std::string& first_file) {
  const bool interactive = isatty(STDIN_FILENO) != 0;
  console::Session session(options, std::cout);
  console::Interpreter& interpreter = session.interpreter();
  interpreter.set_echo_results(true);
  interpreter.set_explain(&std::cout);
  interpreter.set_interrupt_check([] { return g_interrupted != 0; });
  g_session = &session;

  std::string history;
  if (interactive) {
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a read returns, and readline calls the hook
    sigaction(SIGINT, &action, nullptr);
    rl_catch_signals = 0;
    rl_signal_event_hook = on_signal_event;
    rl_attempted_completion_function = complete;
    rl_completer_word_break_characters = const_cast<char*>(" \t\n\"'@(),+-*/%=<>!#");
    history = history_path();
    if (!history.empty()) {
      std::error_code ignored;
      std::filesystem::create_directories(std::filesystem::path(history).parent_path(), ignored);
      read_history(history.c_str());
    }
    std::cout << "fpdrv " << kVersion << " shell. Statements as in scripts (? CFERROR()), "
              << "dot-commands (.state); help, Tab completes, exit or Ctrl-D ends.\n";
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
    const auto line = read_line(interactive, interpreter.in_block());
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
  if (interactive) {
    std::cout << '\n';
    if (!history.empty()) {
      write_history(history.c_str());
      history_truncate_file(history.c_str(), kHistoryLength);
    }
  }
  // A replay that differed, or that the session left unfinished, ends as a run's does.
  if (const auto divergence = session.replay_divergence(true)) {
    std::cerr << "fpdrv: replay: " << divergence->text() << '\n';
    return with_trace_written(session, kExitReplayDiffers);
  }
  return with_trace_written(session, kExitOk);
}

}  // namespace fpdrv::tools
