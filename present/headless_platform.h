// A backend without window or sound for tests and frame dumps: a scripted clock that moves as it
// is read and on every wait (so busy waits end), keys scripted by phase and frame, and every
// presented frame handed to an observer.
#pragma once
#include <functional>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform.h"

namespace present {

class HeadlessPlatform final : public Platform {
 public:
  // Counter ticks are nanoseconds.
  static constexpr std::uint64_t frequency = 1'000'000'000;
  static constexpr std::uint64_t counter_read_step = 1'000;  // 1 us per counter read
  static constexpr std::uint64_t tick_read_step = 100'000;   // 0.1 ms per tick read

  struct KeyEvent {
    std::string phase;
    std::int64_t frame = 0;  // after this frame of the phase is presented (0: as the phase begins)
    std::int32_t key = 0;
    bool down = true;
  };
  struct WindowRecord {
    WindowRequest request;
    bool fullscreen = false;
    bool topmost = false;
    bool open = true;
  };
  using FrameObserver = std::function<void(const std::string& phase, std::int64_t frame, const Surface& pixels)>;

  HeadlessPlatform();

  // A press is the key going down after `frame` and up again after the next frame.
  void press_key(const std::string& phase, std::int64_t frame, std::int32_t key);
  void script_key(KeyEvent event) { script_.push_back(std::move(event)); }
  void set_frame_observer(FrameObserver observer) { observer_ = std::move(observer); }
  void set_audio_available(bool available) { audio_available_ = available; }
  void set_displays(std::vector<DisplayMode> displays) { displays_ = std::move(displays); }
  void set_random_seed(std::uint64_t seed) { seed_ = seed; }
  // Moves the clock, e.g. just before the millisecond tick wraps at 2^32.
  void set_clock(std::uint64_t counter_value) { clock_ = counter_value; }
  // Makes the nth window creation (full-screen ones counted too) or the nth canvas opening, counted
  // from 1 over the whole run, fail with `reason`: each place the program opens something can fail.
  void fail_window_open(int nth) { failing_windows_.push_back(nth); }
  void fail_canvas_open(int nth) { failing_canvases_.push_back(nth); }
  void set_failure_reason(std::string reason) { failure_reason_ = std::move(reason); }
  std::string failure_reason() override { return failure_reason_; }
  // Every close request shows up as an event, as if the user had pressed the system shortcut.
  void request_close() { pending_close_ = true; }

  const std::vector<WindowRecord>& windows() const { return windows_; }
  const std::vector<std::string>& phases() const { return phase_log_; }
  const std::string& phase() const { return phase_; }
  std::int64_t frames_in_phase() const { return frame_; }
  std::int64_t frames_total() const { return total_frames_; }
  bool cursor_visible() const { return cursor_visible_; }
  bool canvas_open() const { return canvas_window_ != 0; }
  SoundMixer* mixer() const { return mixer_; }
  std::uint64_t now() const { return clock_; }

  std::vector<DisplayMode> displays() override { return displays_; }
  NativeWindow create_window(const WindowRequest& request) override;
  NativeWindow create_fullscreen_window(const WindowRequest& request) override;
  void destroy_window(NativeWindow window) override;
  void set_topmost(NativeWindow window, bool on) override;
  void set_cursor_visible(bool visible) override { cursor_visible_ = visible; }
  bool open_canvas(NativeWindow window, std::int32_t width, std::int32_t height, bool vsync) override;
  void close_canvas() override { canvas_window_ = 0; }
  bool present(const Surface& frame) override;
  bool vsync_confirmed() override { return false; }
  void pump_events(std::vector<SystemEvent>& out) override;
  std::uint64_t counter() override { return clock_ += counter_read_step; }
  std::uint64_t counter_frequency() override { return frequency; }
  std::uint32_t ticks_ms() override;
  void sleep_ms(std::uint32_t ms) override { clock_ += std::uint64_t{ms} * 1'000'000; }
  void wait_until(std::uint64_t counter_value) override;
  std::uint64_t random_seed() override { return seed_; }
  bool open_audio(SoundMixer& mixer) override;
  void close_audio() override { mixer_ = nullptr; }
  void begin_phase(std::string_view name) override;

 private:
  void release_due_keys();

  std::vector<DisplayMode> displays_;
  std::vector<WindowRecord> windows_;  // native handle = index + 1
  std::vector<KeyEvent> script_;
  std::vector<SystemEvent> due_;
  std::vector<std::string> phase_log_;
  FrameObserver observer_;
  std::string phase_;
  std::int64_t frame_ = 0;
  std::int64_t total_frames_ = 0;
  std::uint64_t clock_ = 10 * frequency;  // as if the machine had been up for a while
  std::uint64_t seed_ = 0x5EED;
  NativeWindow canvas_window_ = 0;
  SoundMixer* mixer_ = nullptr;
  bool audio_available_ = false;
  bool cursor_visible_ = true;
  bool pending_close_ = false;
  std::vector<int> failing_windows_;
  std::vector<int> failing_canvases_;
  int window_opens_ = 0;
  int canvas_opens_ = 0;
  std::string failure_reason_ = "scripted failure";
};

}  // namespace present
