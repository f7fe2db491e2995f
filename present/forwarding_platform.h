// A platform that hands every call to another one. A test or benchmark derives from it to watch or
// steer a backend at a few points (a frame presented, a key pressed, a phase begun) and leaves the
// rest untouched; a method added to Platform is forwarded here once for all of them.
#pragma once
#include <string>
#include <vector>

#include "platform.h"

namespace present {

class ForwardingPlatform : public Platform {
 public:
  explicit ForwardingPlatform(Platform& inner) : inner_(inner) {}

  std::vector<DisplayMode> displays() override { return inner_.displays(); }
  NativeWindow create_window(const WindowRequest& r) override { return inner_.create_window(r); }
  NativeWindow create_fullscreen_window(const WindowRequest& r) override { return inner_.create_fullscreen_window(r); }
  void destroy_window(NativeWindow w) override { inner_.destroy_window(w); }
  void set_topmost(NativeWindow w, bool on) override { inner_.set_topmost(w, on); }
  void set_cursor_visible(bool visible) override { inner_.set_cursor_visible(visible); }
  bool open_canvas(NativeWindow w, std::int32_t width, std::int32_t height, bool vsync) override {
    return inner_.open_canvas(w, width, height, vsync);
  }
  void close_canvas() override { inner_.close_canvas(); }
  bool present(const Surface& frame) override { return inner_.present(frame); }
  bool vsync_confirmed() override { return inner_.vsync_confirmed(); }
  void pump_events(std::vector<SystemEvent>& out) override { inner_.pump_events(out); }
  std::uint64_t counter() override { return inner_.counter(); }
  std::uint64_t counter_frequency() override { return inner_.counter_frequency(); }
  std::uint32_t ticks_ms() override { return inner_.ticks_ms(); }
  void sleep_ms(std::uint32_t ms) override { inner_.sleep_ms(ms); }
  void wait_until(std::uint64_t value) override { inner_.wait_until(value); }
  std::uint64_t random_seed() override { return inner_.random_seed(); }
  std::string failure_reason() override { return inner_.failure_reason(); }
  void report_failure(std::string_view message) override { inner_.report_failure(message); }
  bool open_audio(SoundMixer& mixer) override { return inner_.open_audio(mixer); }
  void close_audio() override { inner_.close_audio(); }
  bool plays_music() override { return inner_.plays_music(); }
  void begin_phase(std::string_view name) override { inner_.begin_phase(name); }

 private:
  Platform& inner_;
};

}  // namespace present
