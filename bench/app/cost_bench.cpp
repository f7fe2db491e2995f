// What the whole program costs the machine in the menu: the real program on the real SDL backend
// and display (run it under Xvfb with bench/app/in_a_window.sh), F2 pressed in the chooser, then a
// fixed stretch of menu frames measured from /proc: the main thread's and the process's share of
// a core (per frame also against the compose benchmark's frame), the frames shown, the spacing of
// the frames and the peak memory. Then the same stretch once more in the same run with the
// pacing's former wait (short sleeps to 2 ms before the deadline, then a spin), so that the two
// waits' cost and spacing compare on one machine in one minute. A benchmark, not a test: it
// prints figures and asserts nothing.
//
//   cost_bench [--frames N]   (N frame intervals measured, default 600)
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/program.h"
#include "compose_scene.h"
#include "former_wait.h"
#include "present/forwarding_platform.h"
#include "present/sdl_platform.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double goal_main_thread_share = 0.08;  // of one core, at 60 frames a second
constexpr std::int64_t chooser_frames_before_key = 30;
constexpr std::int64_t menu_warm_up_frames = 60;  // the first frames fill caches and settle the pacing

// CPU time of the calling thread, in seconds.
double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The main thread's time on a processor, from the scheduler's own account (nanoseconds).
double main_thread_seconds() {
  std::ifstream in("/proc/thread-self/schedstat");
  double ns = 0;
  in >> ns;
  return ns * 1e-9;
}

// User plus system time of every thread of the process, living or ended.
double process_seconds() {
  std::ifstream in("/proc/self/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Fields after the command name, which may hold spaces, start behind its closing parenthesis.
  std::istringstream fields(all.substr(all.rfind(')') + 2));
  std::string field;
  double utime = 0, stime = 0;
  for (int n = 3; fields >> field; ++n) {
    if (n == 14) utime = std::stod(field);
    if (n == 15) {
      stime = std::stod(field);
      break;
    }
  }
  return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A line of /proc/self/status in kilobytes ("VmHWM", "VmRSS").
double status_kb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(key) + ":";
  while (std::getline(in, line))
    if (line.rfind(prefix, 0) == 0) return std::stod(line.substr(prefix.size()));
  return 0;
}

// The best of many compositions of the compose benchmark's menu-like frame: the unit a frame's
// cost is printed in.
double compose_frame_seconds() {
  bench::ComposeScene scene;
  double best = 1;
  for (std::int32_t frame = 0; frame < 200; ++frame) {
    const auto start = Clock::now();
    scene.compose(frame);
    const double t = std::chrono::duration<double>(Clock::now() - start).count();
    asm volatile("" : : "r"(scene.layer().back_buffer().pixels.data()) : "memory");
    best = std::min(best, t);
  }
  return best;
}

enum class Wait { current, former };

struct Figures {
  double main_share = 0;
  double worst_interval = 0;
};

class CostProbe final : public present::ForwardingPlatform {
 public:
  CostProbe(present::Platform& inner, std::int64_t intervals, Wait wait)
      : ForwardingPlatform(inner), intervals_(intervals), wait_(wait) {}

  void begin_phase(std::string_view name) override {
    ForwardingPlatform::begin_phase(name);
    phase_ = std::string(name);
    frame_ = 0;
  }

  bool present(const present::Surface& frame) override {
    const double cpu_before = thread_cpu_seconds();
    const auto wall_before = Clock::now();
    const bool ok = ForwardingPlatform::present(frame);
    const double cpu_after = thread_cpu_seconds();
    const double present_wall = std::chrono::duration<double>(Clock::now() - wall_before).count();
    ++frame_;
    if (phase_ == "chooser" && frame_ == chooser_frames_before_key) due_ = {present::key_f2};
    if (phase_ != "menu") return ok;
    const auto now = Clock::now();
    if (frame_ == menu_warm_up_frames) {
      start_wall_ = now;
      start_main_ = main_thread_seconds();
      start_process_ = process_seconds();
      measuring_ = true;
    }
    if (measuring_) {
      shown_.push_back(now);
      present_wall_.push_back(present_wall);
      woke_late_.push_back(std::exchange(last_wake_lateness_, 0.0));
      if (frame_ > menu_warm_up_frames) present_cpu_ += cpu_after - cpu_before;
      if (static_cast<std::int64_t>(shown_.size()) == intervals_ + 1) {
        end_wall_ = now;
        end_main_ = main_thread_seconds();
        end_process_ = process_seconds();
        measuring_ = false;
        done_ = true;
        due_ = {present::key_escape};
      }
    }
    return ok;
  }

  void wait_until(std::uint64_t value) override {
    const double before = thread_cpu_seconds();
    if (wait_ == Wait::former)
      bench::former_wait(value);  // the SDL backend counts in monotonic nanoseconds
    else
      ForwardingPlatform::wait_until(value);
    last_wake_lateness_ = static_cast<double>(counter() - value) / static_cast<double>(counter_frequency());
    if (measuring_) wait_cpu_ += thread_cpu_seconds() - before;
  }

  // A key goes down in one pump and up in the next.
  void pump_events(std::vector<present::SystemEvent>& out) override {
    ForwardingPlatform::pump_events(out);
    for (const std::int32_t key : released_) out.push_back(present::SystemEvent::key_event(key, false));
    released_.clear();
    for (const std::int32_t key : due_) out.push_back(present::SystemEvent::key_event(key, true));
    released_.swap(due_);
  }

  bool done() const { return done_; }

  Figures report(double compose_seconds) const {
    const double wall = std::chrono::duration<double>(end_wall_ - start_wall_).count();
    const double main_share = (end_main_ - start_main_) / wall;
    const double process_share = (end_process_ - start_process_) / wall;
    const auto frames = static_cast<double>(shown_.size() - 1);
    std::vector<double> gaps;
    for (std::size_t i = 1; i < shown_.size(); ++i)
      gaps.push_back(std::chrono::duration<double>(shown_[i] - shown_[i - 1]).count());
    double mean = 0, square = 0;
    for (const double g : gaps) mean += g;
    mean /= static_cast<double>(gaps.size());
    for (const double g : gaps) square += (g - mean) * (g - mean);
    const double sd = std::sqrt(square / static_cast<double>(gaps.size()));
    const auto worst_at = std::max_element(gaps.begin(), gaps.end());
    const double worst = *worst_at;
    // The worst interval's parts: how late the wait before it returned, and how long that frame's
    // present took; drawing the frame and the rest of the loop take what is left.
    const auto worst_frame = static_cast<std::size_t>(worst_at - gaps.begin()) + 1;
    const double worst_wake = woke_late_[worst_frame], worst_present = present_wall_[worst_frame];
    // A frame shown more than half a period late: one a viewer may see stutter.
    const double period = 1.0 / 61;
    const auto late = std::count_if(gaps.begin(), gaps.end(), [&](double g) { return g > 1.5 * period; });
    const double per_frame = (end_main_ - start_main_) / frames;
    const double present_per_frame = present_cpu_ / frames, wait_per_frame = wait_cpu_ / frames;
    const double rest_per_frame = per_frame - present_per_frame - wait_per_frame;
    std::printf("menu: %.0f frame intervals in %.2f s = %.1f frames/s shown\n", frames, wall, frames / wall);
    std::printf("main thread: %.1f%% of a core (goal: 8%% or less at 60 fps) = %.2fx the goal\n", main_share * 100,
                main_share / goal_main_thread_share);
    std::printf("main thread per frame: %.3f ms = %.1fx the compose benchmark's frame (%.3f ms)\n", per_frame * 1e3,
                per_frame / compose_seconds, compose_seconds * 1e3);
    std::printf("  present %.3f ms (%.1fx), pacing wait %.3f ms (%.1fx), effects and compose %.3f ms (%.1fx)\n",
                present_per_frame * 1e3, present_per_frame / compose_seconds, wait_per_frame * 1e3,
                wait_per_frame / compose_seconds, rest_per_frame * 1e3, rest_per_frame / compose_seconds);
    std::printf("process: %.1f%% of a core (threads other than the main one: %.1f%%)\n", process_share * 100,
                (process_share - main_share) * 100);
    std::printf("frame interval: mean %.3f ms, sd %.3f ms, worst %.3f ms over %zu intervals, %td over 1.5 periods\n",
                mean * 1e3, sd * 1e3, worst * 1e3, gaps.size(), late);
    std::printf("  the worst: the wait before it returned %.3f ms after its deadline, its present took %.3f ms\n",
                worst_wake * 1e3, worst_present * 1e3);
    std::printf("memory: peak resident %.1f MB, resident at the end %.1f MB\n", status_kb("VmHWM") / 1024,
                status_kb("VmRSS") / 1024);
    return {main_share, worst};
  }

 private:
  std::int64_t intervals_;
  Wait wait_;
  std::string phase_;
  std::int64_t frame_ = 0;
  std::vector<std::int32_t> due_, released_;
  std::vector<Clock::time_point> shown_;
  std::vector<double> present_wall_, woke_late_;  // per frame shown, seconds
  double last_wake_lateness_ = 0;
  Clock::time_point start_wall_, end_wall_;
  double start_main_ = 0, end_main_ = 0, start_process_ = 0, end_process_ = 0;
  double present_cpu_ = 0, wait_cpu_ = 0;
  bool measuring_ = false;
  bool done_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  std::int64_t intervals = 600;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--frames" && i + 1 < argc) {
      const std::string_view value = argv[++i];
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), intervals);
      if (error == std::errc{} && end == value.data() + value.size() && intervals > 1) continue;
    }
    std::fprintf(stderr, "usage: cost_bench [--frames N]\n");
    return 2;
  }
  const double compose_seconds = compose_frame_seconds();
  std::array<Figures, 2> figures;
  for (const Wait wait : {Wait::current, Wait::former}) {
    std::printf("%s\n", wait == Wait::current ? "== the pacing's wait: sleep to a measured margin, then spin"
                                              : "== the former wait: sleep to 2 ms before, then spin");
    std::string error;
    auto sdl = present::SdlPlatform::create(error);
    if (!sdl) {
      std::fprintf(stderr, "cost_bench: %s\n", error.c_str());
      return 1;
    }
    CostProbe probe(*sdl, intervals, wait);
    const int code = app::run_program(probe);
    if (!probe.done()) {
      std::fprintf(stderr, "cost_bench: the program ended (code %d) before the menu stretch was measured\n", code);
      return 1;
    }
    figures[static_cast<std::size_t>(wait)] = probe.report(compose_seconds);
  }
  const Figures& now = figures[0];
  const Figures& former = figures[1];
  std::printf(
      "main thread, this wait / the former: %.2fx; worst interval %+.3f ms against the former's (goal: within 1 ms)\n",
      now.main_share / former.main_share, (now.worst_interval - former.worst_interval) * 1e3);
  return 0;
}
