#include <iostream>
#include <string>
#include <string_view>

#include "console/session.h"
#include "tools/commands.h"
#include "tools/demo_tour.h"

namespace fpdrv::tools {

namespace {

// The tour's looks at the virtual printer's display and paper.
bool needs_virtual_printer(std::string_view statement) {
  for (std::string_view command : {".display", ".roll", ".journal", ".printer"}) {
    if (statement.starts_with(command)) return true;
  }
  return false;
}

// The tour's own switching of the trace, left out when the trace was asked for on the
// command line (it would end that trace half-way).
bool switches_trace(std::string_view statement) {
  return statement.starts_with(".trace");
}

}  // namespace

// The tour's comment lines are its narration; every other line is shown, then run.
int run_demo(const console::SessionOptions& options) {
  console::Session session(options, std::cout);
  session.interpreter().set_echo_results(true);
  session.interpreter().set_explain(&std::cout);
  const bool traced_throughout =
      options.trace || options.trace_times || !options.trace_file.empty();
  std::string_view rest = kDemoTour;
  int line_number = 0;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    ++line_number;

    const auto first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
      std::cout << '\n';
      continue;
    }
    if (line[first] == '*') {
      std::string_view narration = line.substr(first + 1);
      if (narration.starts_with(' ')) narration.remove_prefix(1);
      std::cout << narration << '\n';
      continue;
    }
    if (traced_throughout && switches_trace(line.substr(first))) continue;
    std::cout << "fpdrv> " << line.substr(first) << '\n';
    if (session.on_device() && needs_virtual_printer(line.substr(first))) {
      std::cout << "(on a device the printer itself shows this)\n";
      continue;
    }
    if (const auto error = session.run_line(line, "<demo>", line_number)) {
      std::cout.flush();
      std::cerr << error->to_string() << '\n';
      return with_trace_written(session, kExitError);
    }
  }
  return with_trace_written(session, kExitOk);
}

}  // namespace fpdrv::tools
