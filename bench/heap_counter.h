// Counts the process's heap allocations: the benchmark executable replaces the global
// operator new and delete (heap_counter.cpp), so every allocation of the driver, the
// emulator, the printer and the standard library passes here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fpdrv::bench {

struct HeapCounts {
  std::uint64_t allocations = 0;
  std::size_t live_bytes = 0;
  std::size_t peak_bytes = 0;  // the most live at once since the last reset_heap_peak()
};

HeapCounts heap_counts();
// Starts a new peak from the bytes live now.
void reset_heap_peak();

}  // namespace fpdrv::bench
