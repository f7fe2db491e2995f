#include "win32_clock.h"

#include <windows.h>
// After windows.h, which it needs.
#include <timeapi.h>

#include <algorithm>
#include <array>
#include <functional>

namespace present {
namespace {

constexpr int lateness_samples = 5;

std::uint64_t counter_now() {
  LARGE_INTEGER value;
  QueryPerformanceCounter(&value);
  return static_cast<std::uint64_t>(value.QuadPart);
}

}  // namespace

Win32Clock::Win32Clock() {
  LARGE_INTEGER frequency;
  // Never fails on anything that runs 64-bit Windows; a frequency of 1 keeps divisions defined.
  if (QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0)
    frequency_ = static_cast<std::uint64_t>(frequency.QuadPart);
  period_raised_ = timeBeginPeriod(1) == TIMERR_NOERROR;

  // The second latest of a few 1 ms sleeps: one sleep held up by other work on the machine does
  // not decide, and a wake-up later than 2 ms is load that a longer spin would not beat.
  const std::uint64_t millisecond = frequency_ / 1000;
  std::array<std::uint64_t, lateness_samples> late{};
  for (std::uint64_t& sample : late) {
    const std::uint64_t start = counter_now();
    Sleep(1);
    const std::uint64_t slept = counter_now() - start;
    sample = slept > millisecond ? slept - millisecond : 0;
  }
  std::nth_element(late.begin(), late.begin() + 1, late.end(), std::greater<>());
  lateness_ = std::clamp(late[1], millisecond / 20, 2 * millisecond);
}

Win32Clock::~Win32Clock() {
  if (period_raised_) timeEndPeriod(1);
}

std::uint64_t Win32Clock::now() const { return counter_now(); }

void Win32Clock::wait_until(std::uint64_t deadline) const {
  const std::uint64_t millisecond = std::max<std::uint64_t>(1, frequency_ / 1000);
  std::uint64_t t = now();
  // Each sleep asks for the whole milliseconds that end, with the lateness, before the deadline.
  while (t < deadline && deadline - t > lateness_ + millisecond) {
    Sleep(static_cast<DWORD>((deadline - t - lateness_) / millisecond));
    t = now();
  }
  while (t < deadline) {
    YieldProcessor();
    t = now();
  }
}

}  // namespace present
