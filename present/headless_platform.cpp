#include "headless_platform.h"

namespace present {

HeadlessPlatform::HeadlessPlatform() : displays_{DisplayMode{0, 0, 1920, 1080, 32, 60}} {}

void HeadlessPlatform::press_key(const std::string& phase, std::int64_t frame, std::int32_t key) {
  script_.push_back({phase, frame, key, true});
  script_.push_back({phase, frame + 1, key, false});
}

namespace {
bool listed(const std::vector<int>& list, int n) { return std::find(list.begin(), list.end(), n) != list.end(); }
}  // namespace

NativeWindow HeadlessPlatform::create_window(const WindowRequest& request) {
  if (listed(failing_windows_, ++window_opens_)) return 0;
  windows_.push_back({request, false, false, true});
  return static_cast<NativeWindow>(windows_.size());
}

NativeWindow HeadlessPlatform::create_fullscreen_window(const WindowRequest& request) {
  if (listed(failing_windows_, ++window_opens_)) return 0;
  WindowRequest full = request;
  full.x = displays_.front().x;
  full.y = displays_.front().y;
  windows_.push_back({full, true, false, true});
  return static_cast<NativeWindow>(windows_.size());
}

void HeadlessPlatform::destroy_window(NativeWindow window) {
  if (window < 1 || static_cast<std::size_t>(window) > windows_.size()) return;
  windows_[static_cast<std::size_t>(window) - 1].open = false;
  if (canvas_window_ == window) canvas_window_ = 0;
}

void HeadlessPlatform::set_topmost(NativeWindow window, bool on) {
  if (window >= 1 && static_cast<std::size_t>(window) <= windows_.size())
    windows_[static_cast<std::size_t>(window) - 1].topmost = on;
}

bool HeadlessPlatform::open_canvas(NativeWindow window, std::int32_t width, std::int32_t height, bool vsync) {
  (void)width, (void)height, (void)vsync;
  if (listed(failing_canvases_, ++canvas_opens_)) return false;
  if (window < 1 || static_cast<std::size_t>(window) > windows_.size() ||
      !windows_[static_cast<std::size_t>(window) - 1].open)
    return false;
  canvas_window_ = window;
  return true;
}

void HeadlessPlatform::begin_phase(std::string_view name) {
  phase_ = std::string(name);
  phase_log_.push_back(phase_);
  frame_ = 0;
  release_due_keys();
}

bool HeadlessPlatform::present(const Surface& frame) {
  if (canvas_window_ == 0) return false;
  ++frame_;
  ++total_frames_;
  if (observer_) observer_(phase_, frame_, frame);
  release_due_keys();
  return true;
}

void HeadlessPlatform::release_due_keys() {
  // Keys whose moment has come move to the event queue, in script order.
  std::erase_if(script_, [&](const KeyEvent& e) {
    if (e.phase != phase_ || e.frame > frame_) return false;
    due_.push_back(SystemEvent::key_event(e.key, e.down));
    return true;
  });
}

void HeadlessPlatform::pump_events(std::vector<SystemEvent>& out) {
  if (pending_close_) {
    out.push_back({SystemEvent::Kind::close_request, 0, event_close});
    pending_close_ = false;
  }
  out.insert(out.end(), due_.begin(), due_.end());
  due_.clear();
}

std::uint32_t HeadlessPlatform::ticks_ms() {
  clock_ += tick_read_step;
  return static_cast<std::uint32_t>(clock_ / 1'000'000);
}

void HeadlessPlatform::wait_until(std::uint64_t counter_value) {
  if (clock_ < counter_value) clock_ = counter_value;
}

bool HeadlessPlatform::open_audio(SoundMixer& mixer) {
  if (!audio_available_) return false;
  mixer_ = &mixer;
  return true;
}

}  // namespace present
