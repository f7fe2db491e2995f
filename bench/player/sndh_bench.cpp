// Seconds of sound rendered per second of the rendering thread's processor time, printed as a
// multiple of real time, for three fixture tunes (tests/data/player): a typical one
// (bench_tune.s: three voices from pattern tables, an envelope bass, noise drums and a
// timer-driven level voice), a digi one (bench_digi.s: 8 kHz samples through a channel's level
// and a second timer's SID voice) and an STE DMA one (bench_dma.s: 25 kHz stereo mixed in
// software every 20 ms). Each is measured the fast way (the default) and the reference way in
// the same run, and the ratio printed. Processor time, not the wall clock: the figure stays put
// on a machine shared with other work. Buffers of 1024 stereo frames, as an audio thread would
// ask for them.
// usage: sndh_bench [seconds per measurement, default 2]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <vector>

#include "player/sndh_player.h"

namespace {

constexpr size_t buffer_frames = 1024;

double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Seconds of sound per processor second; 0 when the tune does not play.
double measure(const std::vector<std::uint8_t>& tune, bool reference, double seconds) {
  player::SndhPlayer p;
  p.set_reference(reference);
  if (p.play(tune, 1) != player::player_ok || p.finish_start() != player::player_ok) return 0;
  std::vector<std::int16_t> buffer(buffer_frames * 2);
  const double start = thread_seconds();
  size_t frames = 0;
  double elapsed = 0;
  while (elapsed < seconds) {
    for (int i = 0; i < 43; ++i) p.render(buffer);  // about one second of sound between clock reads
    frames += 43 * buffer_frames;
    elapsed = thread_seconds() - start;
  }
  if (p.state() != player::PlayerState::playing) return 0;
  return double(frames) / p.output().sample_rate / elapsed;
}

struct Tune {
  const char* kind;
  const char* path;
};

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
  if (!(seconds > 0)) seconds = 2.0;
  const Tune tunes[] = {{"typical tune", PLAYER_BENCH_DATA "/bench_tune.sndh"},
                        {"digi tune", PLAYER_BENCH_DATA "/bench_digi.sndh"},
                        {"DMA tune", PLAYER_BENCH_DATA "/bench_dma.sndh"}};
  int failures = 0;
  for (const Tune& t : tunes) {
    std::ifstream in(t.path, std::ios::binary);
    const std::vector<std::uint8_t> tune((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Best of three, the two ways taking turns: caches and frequency settle, and a burst of
    // other work on the machine hits both alike.
    double fast = 0, reference = 0;
    for (int i = 0; i < 3; ++i) {
      fast = std::max(fast, measure(tune, false, seconds / 3));
      reference = std::max(reference, measure(tune, true, seconds / 3));
    }
    if (fast == 0 || reference == 0) {
      std::fprintf(stderr, "sndh_bench: cannot play %s\n", t.path);
      ++failures;
      continue;
    }
    std::printf("SNDH player, %s: %.1fx real time (reference way %.1fx): %.1fx the reference\n", t.kind, fast,
                reference, fast / reference);
  }
  return failures == 0 ? 0 : 1;
}
