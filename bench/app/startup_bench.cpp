// From the program's start to its first chooser frame: assets decoded, chooser window, screen,
// sprites and glyphs made, one frame drawn and presented; on the headless backend, and on the SDL
// backend with SDL's dummy video driver (SDL's start-up, a real window and renderer). Sound is
// left out (it opens off the program's thread and never holds a frame); so are process start-up
// and the shutdown after that frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/program.h"
#include "present/headless_platform.h"
#include "present/keys.h"
#include "present/sdl_platform.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double goal_seconds = 0.150;
double best_headless = std::numeric_limits<double>::max();
double best_sdl = std::numeric_limits<double>::max();

// The SDL backend as it is, noting when the first frame is presented and then pressing Escape.
class FirstFrame final : public present::Platform {
 public:
  explicit FirstFrame(present::Platform& inner) : inner_(inner) {}
  Clock::time_point shown{};

  std::vector<present::DisplayMode> displays() override { return inner_.displays(); }
  present::NativeWindow create_window(const present::WindowRequest& r) override { return inner_.create_window(r); }
  present::NativeWindow create_fullscreen_window(const present::WindowRequest& r) override {
    return inner_.create_fullscreen_window(r);
  }
  void destroy_window(present::NativeWindow w) override { inner_.destroy_window(w); }
  void set_topmost(present::NativeWindow w, bool on) override { inner_.set_topmost(w, on); }
  void set_cursor_visible(bool visible) override { inner_.set_cursor_visible(visible); }
  bool open_canvas(present::NativeWindow w, std::int32_t width, std::int32_t height, bool vsync) override {
    return inner_.open_canvas(w, width, height, vsync);
  }
  void close_canvas() override { inner_.close_canvas(); }
  bool present(const present::Surface& frame) override {
    const bool ok = inner_.present(frame);
    if (shown == Clock::time_point{}) shown = Clock::now();
    return ok;
  }
  bool vsync_confirmed() override { return inner_.vsync_confirmed(); }
  void pump_events(std::vector<present::SystemEvent>& out) override {
    inner_.pump_events(out);
    if (shown != Clock::time_point{}) out.push_back(present::SystemEvent::key_event(present::key_escape, true));
  }
  std::uint64_t counter() override { return inner_.counter(); }
  std::uint64_t counter_frequency() override { return inner_.counter_frequency(); }
  std::uint32_t ticks_ms() override { return inner_.ticks_ms(); }
  void sleep_ms(std::uint32_t ms) override { inner_.sleep_ms(ms); }
  void wait_until(std::uint64_t value) override { inner_.wait_until(value); }
  std::uint64_t random_seed() override { return inner_.random_seed(); }
  std::string failure_reason() override { return inner_.failure_reason(); }
  bool open_audio(present::SoundMixer& mixer) override { return inner_.open_audio(mixer); }
  void close_audio() override { inner_.close_audio(); }

 private:
  present::Platform& inner_;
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

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  const auto report = [](const char* backend, double best) {
    if (best == std::numeric_limits<double>::max()) return;
    std::printf("start to first chooser frame, %s: %.1f ms, best of the run / %.0f ms goal = %.2fx (goal: 1x or less)\n",
                backend, best * 1000.0, goal_seconds * 1000.0, best / goal_seconds);
  };
  report("headless", best_headless);
  report((std::string("SDL video driver ") + std::getenv("SDL_VIDEODRIVER")).c_str(), best_sdl);
  return 0;
}
