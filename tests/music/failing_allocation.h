// Allocation failures on demand for the loaders' tests: the next `allocations_before_failure`
// allocations succeed, the one after throws. Negative: never. Replaces the global allocation
// functions, so one source file per test program includes it.
#pragma once
#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> allocations_before_failure{-1};
}  // namespace

// Kept out of line: GCC would otherwise pair each inlined free() with the new-expression it sees.
[[gnu::noinline]] void* operator new(std::size_t size) {
  if (allocations_before_failure.load() >= 0 && allocations_before_failure.fetch_sub(1) == 0) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
