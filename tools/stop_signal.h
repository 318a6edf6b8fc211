// Ctrl-C (SIGINT), SIGTERM and SIGHUP (its terminal closed) as input on a descriptor, so a
// program waiting in ppoll sees them among its other inputs and ends in order (links
// removed, output flushed). SIGPIPE is ignored from then on.
#pragma once

namespace fpdrv::tools {

// Installs the handlers once; returns the descriptor that becomes readable on a signal.
int stop_signal_fd();

}  // namespace fpdrv::tools
