// From the program's start to its first chooser frame: assets decoded, chooser window, screen,
// sprites and glyphs made, one frame drawn and presented; on the headless backend, and on the SDL
// backend with SDL's dummy video driver (SDL's start-up, a real window and renderer). Sound is
// left out (it opens off the program's thread and never holds a frame); so are process start-up
// and the shutdown after that frame.
//
// Then the whole start as a user sees it, against a minimal SDL program: each is started as a
// process of its own (this one, with a child's argument) from the same moment, in turns, and
// reports when its first frame was presented; the program with its tune, on the display that
// DISPLAY names (SDL's dummy driver without one). Our start is printed as a ratio of the minimal.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "app/program.h"
#include "present/forwarding_platform.h"
#include "present/headless_platform.h"
#include "present/keys.h"
#include "present/sdl_platform.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double goal_seconds = 0.150;
double best_headless = std::numeric_limits<double>::max();
double best_sdl = std::numeric_limits<double>::max();

// The SDL backend as it is, noting when the first frame is presented and then pressing Escape.
class FirstFrame final : public present::ForwardingPlatform {
 public:
  using ForwardingPlatform::ForwardingPlatform;
  Clock::time_point shown{};

  bool present(const present::Surface& frame) override {
    const bool ok = ForwardingPlatform::present(frame);
    if (shown == Clock::time_point{}) shown = Clock::now();
    return ok;
  }
  void pump_events(std::vector<present::SystemEvent>& out) override {
    ForwardingPlatform::pump_events(out);
    if (shown != Clock::time_point{}) out.push_back(present::SystemEvent::key_event(present::key_escape, true));
  }
  // The tunes' sound outputs only when the whole program is measured.
  bool plays_music() override { return with_music; }
  bool with_music = false;
};

void start_to_first_chooser_frame(benchmark::State& state) {
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    present::HeadlessPlatform platform;
    Clock::time_point first_frame{};
    platform.set_frame_observer([&](const std::string& phase, std::int64_t frame, const present::Surface&) {
      if (phase == "chooser" && frame == 1) first_frame = Clock::now();
    });
    platform.press_key("chooser", 1, present::key_escape);
    benchmark::DoNotOptimize(app::run_program(platform));
    const double seconds = std::chrono::duration<double>(first_frame - start).count();
    best_headless = std::min(best_headless, seconds);
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(start_to_first_chooser_frame)->UseManualTime()->Unit(benchmark::kMillisecond);

void start_to_first_chooser_frame_sdl(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);  // a real desktop when one is asked for
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    std::string error;
    auto sdl = present::SdlPlatform::create(error);
    if (!sdl) {
      state.SkipWithError(error.c_str());
      return;
    }
    FirstFrame platform(*sdl);
    // No music player image: the tunes' sound outputs are not part of this.
    benchmark::DoNotOptimize(app::run_program(platform, {}));
    const double seconds = std::chrono::duration<double>(platform.shown - start).count();
    best_sdl = std::min(best_sdl, seconds);
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(start_to_first_chooser_frame_sdl)->UseManualTime()->Unit(benchmark::kMillisecond);

// A window of the chooser's size with an accelerated renderer, one frame presented: the least
// any SDL program does before it shows something. Prints the moment of that frame.
int minimal_sdl_child() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 340, 120,
                                        SDL_WINDOW_SHOWN | SDL_WINDOW_BORDERLESS);
  SDL_Renderer* renderer =
      window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC) : nullptr;
  // As the program does: where nothing accelerated is offered (SDL's dummy driver), any renderer.
  if (window && !renderer) renderer = SDL_CreateRenderer(window, -1, 0);
  if (!renderer) return 1;
  SDL_RenderClear(renderer);
  SDL_RenderPresent(renderer);
  std::printf("%lld\n", static_cast<long long>(Clock::now().time_since_epoch().count()));
  std::fflush(stdout);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}

// The whole program, music included, until its first chooser frame. Prints the moment of it.
int program_child() {
  std::string error;
  auto sdl = present::SdlPlatform::create(error);
  if (!sdl) return 1;
  FirstFrame platform(*sdl);
  platform.with_music = true;
  app::run_program(platform);
  if (platform.shown == Clock::time_point{}) return 1;
  std::printf("%lld\n", static_cast<long long>(platform.shown.time_since_epoch().count()));
  return 0;
}

// Seconds from starting the child to its first frame; negative when it could not show one.
// steady_clock is the system's monotonic clock, the same in every process.
double child_start_seconds(const std::string& self, const char* role) {
  const Clock::time_point start = Clock::now();
  FILE* child = popen(("'" + self + "' " + role + " 2>/dev/null").c_str(), "r");
  if (!child) return -1;
  long long shown = 0;
  const bool read = std::fscanf(child, "%lld", &shown) == 1;
  if (pclose(child) != 0 || !read) return -1;
  return std::chrono::duration<double>(Clock::duration(shown) - start.time_since_epoch()).count();
}

void compare_with_minimal_sdl() {
  constexpr int rounds = 5;
  constexpr double goal_ratio = 1.2;
  const bool display = std::getenv("DISPLAY") && !std::getenv("SDL_VIDEODRIVER");
  if (!display) setenv("SDL_VIDEODRIVER", "dummy", 0);
  // The tune's sound output paced in real time, without a sound card's probing.
  setenv("SDL_AUDIODRIVER", "disk", 0);
  setenv("SDL_DISKAUDIOFILE", "/dev/null", 0);
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  double minimal = std::numeric_limits<double>::max(), ours = minimal;
  for (int i = 0; i < rounds; ++i) {
    const double m = child_start_seconds(self, "--minimal-sdl-child");
    const double o = child_start_seconds(self, "--program-child");
    if (m < 0 || o < 0) {
      std::printf("start against a minimal SDL program: a child could not show its first frame; skipped\n");
      return;
    }
    minimal = std::min(minimal, m);
    ours = std::min(ours, o);
  }
  std::printf(
      "start to first frame in a new process (%s), best of %d: minimal SDL window %.1f ms, the program's "
      "chooser %.1f ms = %.2fx (goal: %.1fx or less)\n",
      display ? "real display" : "SDL dummy video driver", rounds, minimal * 1000, ours * 1000, ours / minimal,
      goal_ratio);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--minimal-sdl-child") return minimal_sdl_child();
  if (argc == 2 && std::string_view(argv[1]) == "--program-child") return program_child();
  benchmark::Initialize(&argc, argv);
  // First, while the environment still names the display the user has.
  compare_with_minimal_sdl();
  benchmark::RunSpecifiedBenchmarks();
  const auto report = [](const char* backend, double best) {
    if (best == std::numeric_limits<double>::max()) return;
    std::printf(
        "start to first chooser frame, %s: %.1f ms, best of the run / %.0f ms goal = %.2fx (goal: 1x or less)\n",
        backend, best * 1000.0, goal_seconds * 1000.0, best / goal_seconds);
  };
  report("headless", best_headless);
  report((std::string("SDL video driver ") + std::getenv("SDL_VIDEODRIVER")).c_str(), best_sdl);
  return 0;
}
