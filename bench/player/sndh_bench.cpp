// Seconds of sound from a typical tune (tests/data/player/bench_tune.s: three voices from pattern
// tables, an envelope bass, noise drums and a timer-driven level voice) rendered per second of
// the rendering thread's processor time, printed as a multiple of real time. Processor time, not
// the wall clock: the figure stays put on a machine shared with other work. Buffers of 1024
// samples, as an audio thread would ask for them.
// usage: sndh_bench [seconds per measurement, default 2]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <vector>

#include "sndh_player.h"

namespace {

constexpr size_t kBuffer = 1024;

double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double measure(const std::vector<uint8_t>& tune, double seconds) {
  player::SndhPlayer p;
  if (p.play(tune, 1) != player::kPlayerOk) return 0;
  std::vector<int16_t> buffer(kBuffer);
  const double start = thread_seconds();
  size_t samples = 0;
  double elapsed = 0;
  while (elapsed < seconds) {
    for (int i = 0; i < 43; ++i) p.render(buffer);  // about one second of sound between clock reads
    samples += 43 * kBuffer;
    elapsed = thread_seconds() - start;
  }
  if (p.state() != player::PlayerState::kPlaying) std::fprintf(stderr, "sndh_bench: the tune stopped\n");
  return double(samples) / player::SndhPlayer::kSampleRate / elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
  if (!(seconds > 0)) seconds = 2.0;
  std::ifstream in(PLAYER_BENCH_TUNE, std::ios::binary);
  const std::vector<uint8_t> tune((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Best of three: caches and frequency settle.
  double best = 0;
  for (int i = 0; i < 3; ++i) best = std::max(best, measure(tune, seconds / 3));
  if (best == 0) {
    std::fprintf(stderr, "sndh_bench: cannot play %s\n", PLAYER_BENCH_TUNE);
    return 1;
  }
  std::printf("SNDH player, typical tune: %.1f s of sound per processor second = %.1fx real time\n", best, best);
  return 0;
}
