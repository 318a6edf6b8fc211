/*
 * Replaces the global operator new and delete to keep a tally of heap use. The new operators go
 * through allocate, which stores the requested size in front of the block, and the delete
 * operators go through release, which reads it back. Both update shared atomic counters, which
 * heap_counts reads and reset_heap_peak restarts from the live figure.
 */
#include "bench/heap_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace fpdrv::bench {
namespace {

// Each block carries its size in front, so delete knows what it frees.
constexpr std::size_t kHeader = alignof(std::max_align_t);

// Initialised at compile time, so they are ready for allocations made by other globals'
// constructors. Byte figures exclude the headers.
std::atomic<std::uint64_t> g_allocations{0};
std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};

void* allocate(std::size_t size) {
  void* block = std::malloc(size + kHeader);
  if (block == nullptr) throw std::bad_alloc();
  *static_cast<std::size_t*>(block) = size;
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  const std::size_t live = g_live.fetch_add(size, std::memory_order_relaxed) + size;
  std::size_t peak = g_peak.load(std::memory_order_relaxed);
  // A failed exchange reloads peak, so the loop ends once this thread's figure is stored or
  // another thread has recorded one at least as high.
  while (live > peak && !g_peak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
  }
  // A header of the strictest fundamental alignment keeps the caller's address as aligned as
  // malloc's.
  return static_cast<char*>(block) + kHeader;
}

void release(void* pointer) {
  if (pointer == nullptr) return;
  void* block = static_cast<char*>(pointer) - kHeader;
  g_live.fetch_sub(*static_cast<std::size_t*>(block), std::memory_order_relaxed);
  std::free(block);
}

}  // namespace

HeapCounts heap_counts() {
  return {g_allocations.load(), g_live.load(), g_peak.load()};
}

void reset_heap_peak() {
  g_peak.store(g_live.load());
}

}  // namespace fpdrv::bench

// Over-aligned allocations are not used by the project; they keep the library's own.
void* operator new(std::size_t size) {
  return fpdrv::bench::allocate(size);
}
void* operator new[](std::size_t size) {
  return fpdrv::bench::allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return fpdrv::bench::allocate(size);
  } catch (...) {
    // The nothrow form must report failure as null, so the bad_alloc from allocate stops here.
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return fpdrv::bench::allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* pointer) noexcept {
  fpdrv::bench::release(pointer);
}
void operator delete[](void* pointer) noexcept {
  fpdrv::bench::release(pointer);
}
// The size passed in is ignored; the header already holds it.
void operator delete(void* pointer, std::size_t) noexcept {
  fpdrv::bench::release(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept {
  fpdrv::bench::release(pointer);
}
