// The native Windows backend: Win32 windows and messages, pictures through Direct3D 9 (loaded at
// run time) or GDI, the performance counter, and sound effects through DirectSound.
#pragma once
#include <windows.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "async_keys.h"
#include "d3d9_canvas.h"
#include "directsound_output.h"
#include "present/platform.h"
#include "vsync_proof.h"
#include "win32_clock.h"
#include "window_canvas.h"

namespace present {

class Win32Platform final : public Platform {
 public:
  // Null with a one-line reason when no window can be made here (no desktop to show it on).
  // Setting DEMOMENU_CANVAS=gdi in the environment skips Direct3D 9, so tests can run the GDI
  // path on machines that have both.
  static std::unique_ptr<Win32Platform> create(std::string& error);
  ~Win32Platform() override;
  Win32Platform(const Win32Platform&) = delete;
  Win32Platform& operator=(const Win32Platform&) = delete;

  std::vector<DisplayMode> displays() override;
  NativeWindow create_window(const WindowRequest& request) override;
  NativeWindow create_fullscreen_window(const WindowRequest& request) override;
  void destroy_window(NativeWindow window) override;
  void set_topmost(NativeWindow window, bool on) override;
  void set_cursor_visible(bool visible) override;
  bool open_canvas(NativeWindow window, std::int32_t width, std::int32_t height, bool vsync) override;
  void close_canvas() override;
  bool present(const Surface& frame) override;
  bool vsync_confirmed() override;
  void pump_events(std::vector<SystemEvent>& out) override;
  std::uint64_t counter() override { return clock_.now(); }
  std::uint64_t counter_frequency() override { return clock_.frequency(); }
  std::uint32_t ticks_ms() override;
  void sleep_ms(std::uint32_t ms) override;
  void wait_until(std::uint64_t counter_value) override { clock_.wait_until(counter_value); }
  std::uint64_t random_seed() override;
  bool open_audio(SoundMixer& mixer) override;
  void close_audio() override;
  bool plays_music() override { return true; }
  std::string failure_reason() override { return failure_; }
  // On stderr and in a message box: a program without a console has no other way to say it.
  void report_failure(std::string_view message) override;

 private:
  struct Window {
    HWND handle = nullptr;
    HICON icon = nullptr;
  };

  Win32Platform() = default;
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  NativeWindow make_window(const WindowRequest& request, RECT outer, DWORD style, DWORD extended_style);
  HWND handle_of(NativeWindow window) const;
  bool is_program_window(HWND window) const;
  void queue(SystemEvent event);
  void read_canvas_refresh();  // the refresh rate of the display the canvas's window is on

  HINSTANCE instance_ = nullptr;
  ATOM window_class_ = 0;
  // Never shown: proves at start-up that windows can be made, and is the window DirectSound
  // ties its device to.
  HWND hidden_window_ = nullptr;
  std::unordered_map<NativeWindow, Window> windows_;
  NativeWindow next_window_ = 1;

  std::unique_ptr<Direct3D9> direct3d_;  // null where it cannot be had: GDI then
  std::string direct3d_failure_;
  std::unique_ptr<WindowCanvas> canvas_;
  NativeWindow canvas_window_ = 0;
  bool has_frame_ = false;
  std::int32_t canvas_refresh_ = 0;  // Hz; 0 or 1 when unknown
  VsyncProof vsync_proof_;

  Win32Clock clock_;
  AsyncKeyWatch async_keys_;
  std::vector<SystemEvent> queued_;  // reported by the window procedure, handed out by pump_events
  std::unique_ptr<DirectSoundOutput> sound_;
  bool cursor_hidden_ = false;
  std::string failure_;
};

}  // namespace present
