// The real backend: SDL2 windows, a streaming texture per screen, the keyboard and an audio device.
#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>

#include "deadline_sleep.h"
#include "platform.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace present {

class SdlPlatform final : public Platform {
 public:
  // Null with a one-line reason when there is no display to show anything on.
  static std::unique_ptr<SdlPlatform> create(std::string& error);
  ~SdlPlatform() override;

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
  std::uint64_t counter() override;
  std::uint64_t counter_frequency() override;
  std::uint32_t ticks_ms() override;
  void sleep_ms(std::uint32_t ms) override;
  void wait_until(std::uint64_t counter_value) override;
  std::uint64_t random_seed() override;
  bool open_audio(SoundMixer& mixer) override;
  void close_audio() override;
  bool plays_music() override { return true; }
  std::string failure_reason() override { return failure_; }

 private:
  SdlPlatform() = default;
  NativeWindow make_window(const WindowRequest& request, std::uint32_t extra_flags);
  bool show_last_frame();  // the texture still holds the last frame presented
  // Draws the last frame `factor` times enlarged into enlarged_; false when that cannot be done.
  bool enlarge(std::int32_t factor, std::int32_t width, std::int32_t height);
  bool fail(const char* step);  // keeps SDL's reason for the step that failed

  std::unordered_map<NativeWindow, SDL_Window*> windows_;
  NativeWindow canvas_window_ = 0;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  SDL_Texture* enlarged_ = nullptr;  // for sharp scaling
  std::int32_t enlarged_factor_ = 0;
  bool vsync_ = false;
  bool has_frame_ = false;
  DeadlineSleep pacing_sleep_;
  // Opened on a thread of its own, so no frame waits for device probing.
  std::thread audio_opener_;
  std::atomic<std::uint32_t> audio_device_{0};
  std::string failure_;
};

}  // namespace present
