// The frame pacing's wait on its own, the way it is now against the way it was, in one run: 600
// frames each at 60 frames a second (a period of 1/61 s, each deadline counted from the end of the
// previous wait, as flip_buffers does), with a little work per frame. Prints the spacing of the
// frames (mean, standard deviation, worst) and the processor time the waits took. Run by hand: it
// takes 20 seconds and asserts nothing.
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "former_wait.h"
#include "present/deadline_sleep.h"

namespace {

constexpr std::uint64_t period = 1'000'000'000 / 61;
constexpr int frames = 600;
constexpr std::uint64_t work = 1'000'000;  // a frame's drawing, spun

double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void run(const char* name, const std::function<void(std::uint64_t)>& wait) {
  std::vector<double> gaps;
  double wait_cpu = 0;
  std::uint64_t last = present::DeadlineSleep::now();
  for (int i = 0; i < frames; ++i) {
    while (present::DeadlineSleep::now() < last + work) {
    }
    const double before = thread_cpu_seconds();
    wait(last + period + 1);
    wait_cpu += thread_cpu_seconds() - before;
    const std::uint64_t now = present::DeadlineSleep::now();
    gaps.push_back(static_cast<double>(now - last) * 1e-6);
    last = now;
  }
  double mean = 0, square = 0;
  for (const double g : gaps) mean += g;
  mean /= frames;
  for (const double g : gaps) square += (g - mean) * (g - mean);
  const double worst = *std::max_element(gaps.begin(), gaps.end());
  const double seconds = mean * frames * 1e-3;
  std::printf("%-28s interval mean %.3f ms, sd %.3f ms, worst %.3f ms; waiting took %.1f%% of a core\n", name, mean,
              std::sqrt(square / frames), worst, 100.0 * wait_cpu / seconds);
}

}  // namespace

int main() {
  present::DeadlineSleep sleep;
  run("sleep to a margin, then spin", [&](std::uint64_t d) { sleep.wait_until(d); });
  std::printf("%-28s %.3f ms\n", "  measured margin", static_cast<double>(sleep.margin()) * 1e-6);
  run("former: sleep to 2 ms, spin", bench::former_wait);
  run("sleep to a margin, then spin", [&](std::uint64_t d) { sleep.wait_until(d); });
  return 0;
}
