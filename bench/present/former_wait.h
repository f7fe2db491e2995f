// The frame pacing's wait as it was before it slept to a measured margin, kept for the benchmarks
// that compare the two: relative sleeps in whole milliseconds while more than 2 ms remain, then a
// spin on the monotonic clock (the SDL backend's counter, in nanoseconds).
#pragma once
#include <time.h>

#include <cstdint>

#include "present/deadline_sleep.h"

namespace bench {

inline void former_wait(std::uint64_t deadline) {
  while (true) {
    const std::uint64_t now = present::DeadlineSleep::now();
    if (now >= deadline) return;
    const std::uint64_t remaining_ms = (deadline - now) / 1'000'000;
    if (remaining_ms > 2) {
      const std::uint64_t ms = remaining_ms - 2;
      const timespec nap{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000};
      nanosleep(&nap, nullptr);
    }
  }
}

}  // namespace bench
