// The small interface between the presentation layer and the machine it runs on. The SDL backend
// shows real windows and plays sound; the headless backend scripts clock and keys for tests.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "surface.h"

namespace present {

class SoundMixer;

using NativeWindow = std::int32_t;  // 0 means none

// A window position that leaves the place to the system.
inline constexpr std::int32_t position_default = static_cast<std::int32_t>(0xFFFF0001u);

// Virtual-key codes, as every backend reports them: letters as their capitals' codes, digits as
// their own.
inline constexpr std::int32_t key_return = 13;
inline constexpr std::int32_t key_escape = 27;
inline constexpr std::int32_t key_space = 32;
inline constexpr std::int32_t key_f1 = 112;  // F2 to F12 follow it
inline constexpr std::int32_t key_f2 = 113;

// Codes of the events poll_window_event reports, the classic window-message numbers.
inline constexpr std::int32_t event_move = 0x0003;
inline constexpr std::int32_t event_size = 0x0005;
inline constexpr std::int32_t event_activate = 0x0006;
inline constexpr std::int32_t event_paint = 0x000F;
inline constexpr std::int32_t event_close = 0x0010;
inline constexpr std::int32_t event_key_down = 0x0100;
inline constexpr std::int32_t event_key_up = 0x0101;

struct DisplayMode {
  std::int32_t x = 0, y = 0, width = 0, height = 0;
  std::int32_t depth = 32;   // bits per pixel
  std::int32_t refresh = 0;  // Hz, 0 when unknown
};

struct WindowRequest {
  std::int32_t x = 0, y = 0, width = 0, height = 0;
  bool borderless = false;
  std::string title;
  const Surface* icon = nullptr;  // may be null
};

struct SystemEvent {
  enum class Kind { key_down, key_up, close_request, other };
  Kind kind = Kind::other;
  std::int32_t key = 0;   // virtual-key code for key events
  std::int32_t code = 0;  // non-zero event code reported by poll_window_event

  static SystemEvent key_event(std::int32_t key, bool down) {
    return {down ? Kind::key_down : Kind::key_up, key, down ? event_key_down : event_key_up};
  }
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Display and windows.
  virtual std::vector<DisplayMode> displays() = 0;  // primary first; never empty once usable
  virtual NativeWindow create_window(const WindowRequest& request) = 0;
  virtual NativeWindow create_fullscreen_window(const WindowRequest& request) = 0;
  virtual void destroy_window(NativeWindow window) = 0;
  virtual void set_topmost(NativeWindow window, bool on) = 0;
  virtual void set_cursor_visible(bool visible) = 0;

  // One canvas at a time shows width x height pictures in a window; a larger window (full screen)
  // shows them at the largest size that fits, crisply (picture_fit.h), centred on black.
  virtual bool open_canvas(NativeWindow window, std::int32_t width, std::int32_t height, bool vsync) = 0;
  virtual void close_canvas() = 0;
  virtual bool present(const Surface& frame) = 0;
  // Whether presenting is known to wait for a vertical blank of `refresh_hz`; only then may the
  // layer leave pacing to the present.
  virtual bool vsync_confirmed() = 0;

  // Moves every pending system event to `out`, oldest first.
  virtual void pump_events(std::vector<SystemEvent>& out) = 0;

  // Clocks: a high-resolution counter and a wrapping millisecond tick.
  virtual std::uint64_t counter() = 0;
  virtual std::uint64_t counter_frequency() = 0;
  virtual std::uint32_t ticks_ms() = 0;
  virtual void sleep_ms(std::uint32_t ms) = 0;
  virtual void wait_until(std::uint64_t counter_value) = 0;  // returns once counter() >= counter_value

  virtual std::uint64_t random_seed() = 0;

  // Why the last window or canvas open failed, in the system's words.
  virtual std::string failure_reason() { return "unknown reason"; }
  // Tells the user, the way the system's programs do, why the program cannot go on: a line on
  // stderr here; a backend whose programs have no console shows it as well.
  virtual void report_failure(std::string_view message) {
    std::fprintf(stderr, "demomenu: %.*s\n", static_cast<int>(message.size()), message.data());
  }

  // Starts pulling sound from the mixer on a thread of the backend; false when there is no device.
  // A backend may open the device in the background and say yes at once (a device that then
  // cannot be had leaves the mixer unheard), so that no frame waits for it.
  virtual bool open_audio(SoundMixer& mixer) = 0;
  virtual void close_audio() = 0;
  // Whether the music player library may play here. It opens sound outputs of its own, so only a
  // backend with real sound says yes; headless runs must give the same frames every time.
  virtual bool plays_music() { return false; }

  // The program names the loop it is in ("chooser", "menu", ...); observers count frames by it.
  virtual void begin_phase(std::string_view name) { (void)name; }
};

}  // namespace present
