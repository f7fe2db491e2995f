#include "deadline_sleep.h"

#include <time.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace present {
namespace {

constexpr std::uint64_t nanoseconds_per_second = 1'000'000'000;
constexpr int margin_samples = 5;
constexpr std::uint64_t sample_sleep = 100'000;
// Room the measurement needs before the deadline: its sleeps with their lateness.
constexpr std::uint64_t measurement_room = margin_samples * (sample_sleep + DeadlineSleep::max_margin);

void sleep_to(std::uint64_t moment) {
  timespec at{static_cast<time_t>(moment / nanoseconds_per_second), static_cast<long>(moment % nanoseconds_per_second)};
  // A signal ends the sleep early; the same absolute moment is slept to again.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

}  // namespace

std::uint64_t DeadlineSleep::now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::uint64_t>(t.tv_sec) * nanoseconds_per_second + static_cast<std::uint64_t>(t.tv_nsec);
}

void DeadlineSleep::measure_margin(std::uint64_t deadline) {
  if (now() + measurement_room >= deadline) return;  // the next wait measures instead
  std::array<std::uint64_t, margin_samples> lateness{};
  for (std::uint64_t& late : lateness) {
    const std::uint64_t target = now() + sample_sleep;
    sleep_to(target);
    late = now() - target;
  }
  // Twice the lateness of an undisturbed wake-up (the second best, so that one lucky sample does
  // not decide). Wake-ups that come later were held up by other work on the machine: a spinning
  // thread is held up all the same, so a longer spin would only cost the time it spins.
  std::nth_element(lateness.begin(), lateness.begin() + 1, lateness.end());
  margin_ = std::clamp(2 * lateness[1], min_margin, max_margin);
}

void DeadlineSleep::wait_until(std::uint64_t deadline) {
  if (margin_ == 0) measure_margin(deadline);
  const std::uint64_t sleep_margin = margin_ == 0 ? max_margin : margin_;
  std::uint64_t t = now();
  if (t >= deadline) return;
  if (deadline - t > sleep_margin) {
    sleep_to(deadline - sleep_margin);
    t = now();
  }
  while (t < deadline) t = now();
}

}  // namespace present
