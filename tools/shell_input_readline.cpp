// The shell's interactive input through readline: line editing, history in
// $XDG_STATE_HOME/fpdrv/history, Tab completion, Ctrl-C.
#include <readline/history.h>
#include <readline/readline.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/printer_command.h"
#include "console/script/builtins.h"
#include "console/script/parser.h"
#include "driver/host/catalogue.h"
#include "tools/shell_input.h"

namespace fpdrv::tools {
namespace {

constexpr int kHistoryLength = 1000;

volatile std::sig_atomic_t g_interrupted = 0;
console::Session* g_session = nullptr;  // for the readline callbacks
bool g_in_readline = false;

void on_interrupt(int) {
  g_interrupted = 1;
}

// Ctrl-C while readline waits must interrupt its read (so the hook drops the line);
// while statements run it must not interrupt a write, which would leave standard
// output failed for the rest of the shell. The handler is set for each in turn.
void catch_interrupt(bool restart_calls) {
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = restart_calls ? SA_RESTART : 0;
  sigaction(SIGINT, &action, nullptr);
}

// Ctrl-C while a line is being typed: the line (and an unfinished block) is dropped and
// a fresh prompt shown. Readline calls this when a signal interrupts its read.
int on_signal_event() {
  if (g_in_readline && tools::take_interrupt()) {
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
  if (start > 0 && rl_line_buffer[start - 1] == '@') {
    // After @ only a variable fits (a call's output).
    for (const std::string& name : interpreter.variable_names()) {
      g_candidates.push_back(console::to_lower_ascii(name));
    }
  } else if (before.empty() && text[0] == '.') {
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

}  // namespace

bool input_is_terminal() {
  return isatty(STDIN_FILENO) != 0;
}

bool take_interrupt() {
  const bool interrupted = g_interrupted != 0;
  g_interrupted = 0;
  return interrupted;
}

bool interrupt_pending() {
  return g_interrupted != 0;
}

InteractiveInput::InteractiveInput(console::Session& session) {
  g_session = &session;
  catch_interrupt(true);
  rl_catch_signals = 0;
  rl_signal_event_hook = on_signal_event;
  rl_attempted_completion_function = complete;
  rl_completer_word_break_characters = const_cast<char*>(" \t\n\"'@(),+-*/%=<>!#");
  history_ = history_path();
  if (!history_.empty()) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(history_).parent_path(), ignored);
    // append_history adds to an existing file only.
    std::ofstream(history_, std::ios::app).flush();
    read_history(history_.c_str());
  }
}

InteractiveInput::~InteractiveInput() {
  if (!history_.empty()) history_truncate_file(history_.c_str(), kHistoryLength);
  g_session = nullptr;
}

// A line typed is added to the history file at once, so a shell that is killed keeps it.
std::optional<std::string> InteractiveInput::read_line(bool continuing) {
  catch_interrupt(false);
  g_in_readline = true;
  std::unique_ptr<char, decltype(&std::free)> line(
      readline(continuing ? kContinuationPrompt : kPrompt), &std::free);
  g_in_readline = false;
  catch_interrupt(true);
  if (!line) return std::nullopt;
  if (line.get()[0] != '\0') {
    add_history(line.get());
    if (!history_.empty()) append_history(1, history_.c_str());
  }
  return std::string(line.get());
}

const char* InteractiveInput::keys_help() {
  return "Tab completes, exit or Ctrl-D ends";
}

}  // namespace fpdrv::tools
