// The frame pacing's wait on its own, the way it is now against the way it was, in one run: rounds
// of 600 frames at 60 frames a second (a period of 1/61 s, each deadline counted from the end of
// the previous wait, as flip_buffers does), with a little work per frame, the two waits taking
// turns. Prints each round's spacing of the frames (mean, standard deviation, worst) and the
// processor time the waits took, then each wait's median over its rounds: a worst interval is one
// moment of the machine's, and on a shared machine one round's says little. Run by hand: it takes
// 20 seconds a round pair and asserts nothing.
//
//   pacing_bench [rounds]   (rounds of each wait, default 3)
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

struct Round {
  double sd = 0, worst = 0, cpu_share = 0;  // milliseconds, milliseconds, of a core
};

Round run(const char* name, const std::function<void(std::uint64_t)>& wait) {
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
  const Round round{std::sqrt(square / frames), worst, wait_cpu / seconds};
  std::printf("%-28s interval mean %.3f ms, sd %.3f ms, worst %.3f ms; waiting took %.1f%% of a core\n", name, mean,
              round.sd, round.worst, 100.0 * round.cpu_share);
  return round;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Rounds {
  std::vector<double> sd, worst, cpu_share;
  void add(const Round& r) {
    sd.push_back(r.sd);
    worst.push_back(r.worst);
    cpu_share.push_back(r.cpu_share);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  present::DeadlineSleep sleep;
  Rounds now, former;
  for (int r = 0; r < rounds; ++r) {
    // Alternating, so that a quiet or a busy stretch of the machine falls to both.
    now.add(run("sleep to a margin, then spin", [&](std::uint64_t d) { sleep.wait_until(d); }));
    if (r == 0) std::printf("%-28s %.3f ms\n", "  measured margin", static_cast<double>(sleep.margin()) * 1e-6);
    former.add(run("former: sleep to 2 ms, spin", bench::former_wait));
  }
  std::printf(
      "medians of %d rounds: sd %.3f ms against %.3f ms, worst %.3f ms against %.3f ms (%+.3f ms), waiting %.1f%% of "
      "a core against %.1f%%\n",
      rounds, median(now.sd), median(former.sd), median(now.worst), median(former.worst),
      median(now.worst) - median(former.worst), 100 * median(now.cpu_share), 100 * median(former.cpu_share));
  return 0;
}
