#include "sdl_platform.h"

#include <SDL.h>

#include <cstdlib>
#include <functional>
#include <string_view>
#include <thread>

#include "alsa_errors.h"
#include "picture_fit.h"
#include "sound_mixer.h"

namespace present {
namespace {

// SDL key to the virtual-key code the program asks for; 0 for keys it cannot name.
std::int32_t virtual_key(SDL_Keycode key) {
  if (key == SDLK_ESCAPE) return key_escape;
  if (key >= SDLK_F1 && key <= SDLK_F12) return key_f1 + static_cast<std::int32_t>(key - SDLK_F1);
  if (key >= SDLK_a && key <= SDLK_z) return 'A' + static_cast<std::int32_t>(key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return static_cast<std::int32_t>(key);
  if (key == SDLK_SPACE) return key_space;
  if (key == SDLK_RETURN) return key_return;
  return 0;
}

// SDL's OpenGL ES 2 renderer keeps an ARGB8888 streaming texture as plain bytes and swizzles in its
// shader, so a frame's upload is a straight copy; the desktop OpenGL renderer asks the driver for
// BGRA, which Mesa's software driver converts pixel by pixel (measured: 3.7x a memcpy of the frame
// against 1.1x). Preferred where SDL has it, unless the user names a renderer.
constexpr const char* preferred_renderer = "opengles2";

// The index of the preferred renderer, or -1 for SDL's own choice.
int preferred_renderer_index() {
  if (const char* asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER); asked && *asked) return -1;
  for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
    SDL_RendererInfo info;
    if (SDL_GetRenderDriverInfo(i, &info) == 0 && std::string_view(info.name) == preferred_renderer) return i;
  }
  return -1;
}

void audio_callback(void* user, Uint8* stream, int length) {
  auto* mixer = static_cast<SoundMixer*>(user);
  mixer->mix({reinterpret_cast<std::int16_t*>(stream), static_cast<std::size_t>(length) / sizeof(std::int16_t)});
}

}  // namespace

std::unique_ptr<SdlPlatform> SdlPlatform::create(std::string& error) {
  // Ctrl+C and kill must end the program as usual, not become an event nobody reads.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // Only the desktops the environment names are tried: left alone, SDL falls back to a driver
  // that shows nothing, and its probing of absent ones prints messages of its own.
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (!asked) {
    std::string drivers;
    if (std::getenv("DISPLAY")) drivers = "x11";
    if (std::getenv("WAYLAND_DISPLAY")) drivers += drivers.empty() ? "wayland" : ",wayland";
    if (drivers.empty()) {
      error = "cannot open a display: no graphical desktop found (DISPLAY is not set)";
      return nullptr;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  }
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS) != 0) {
    error = std::string("cannot open a display: ") + SDL_GetError();
    return nullptr;
  }
  // Windows are made for the preferred renderer's kind of context, so that it need not replace
  // them when it attaches.
  if (preferred_renderer_index() >= 0) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  }
  return std::unique_ptr<SdlPlatform>(new SdlPlatform());
}

SdlPlatform::~SdlPlatform() {
  close_audio();
  close_canvas();
  for (auto& [id, window] : windows_) SDL_DestroyWindow(window);
  windows_.clear();
  SDL_Quit();
}

std::vector<DisplayMode> SdlPlatform::displays() {
  std::vector<DisplayMode> result;
  const int count = SDL_GetNumVideoDisplays();
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode mode;
    SDL_Rect bounds;
    if (SDL_GetCurrentDisplayMode(i, &mode) != 0 || SDL_GetDisplayBounds(i, &bounds) != 0) continue;
    result.push_back({bounds.x, bounds.y, bounds.w, bounds.h, static_cast<std::int32_t>(SDL_BITSPERPIXEL(mode.format)),
                      mode.refresh_rate});
  }
  return result;
}

NativeWindow SdlPlatform::make_window(const WindowRequest& request, std::uint32_t extra_flags) {
  std::uint32_t flags = SDL_WINDOW_SHOWN | extra_flags;
  if (request.borderless) flags |= SDL_WINDOW_BORDERLESS;
  const int x = request.x == position_default ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : request.x;
  const int y = request.y == position_default ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : request.y;
  // Made for OpenGL from the start where that works, so the renderer need not replace the window
  // (and with it the focus) when it attaches.
  SDL_Window* window =
      SDL_CreateWindow(request.title.c_str(), x, y, request.width, request.height, flags | SDL_WINDOW_OPENGL);
  if (!window) window = SDL_CreateWindow(request.title.c_str(), x, y, request.width, request.height, flags);
  if (!window) {
    fail("SDL_CreateWindow");
    return 0;
  }
  if (request.icon && request.icon->width > 0) {
    SDL_Surface* icon =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(request.icon->pixels.data()), request.icon->width,
                                           request.icon->height, 32, request.icon->width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (icon) {
      SDL_SetWindowIcon(window, icon);
      SDL_FreeSurface(icon);
    }
  }
  // Every window is raised and focused, or Escape could never reach it.
  SDL_RaiseWindow(window);
  SDL_SetWindowInputFocus(window);
  const auto id = static_cast<NativeWindow>(SDL_GetWindowID(window));
  windows_[id] = window;
  return id;
}

NativeWindow SdlPlatform::create_window(const WindowRequest& request) { return make_window(request, 0); }

NativeWindow SdlPlatform::create_fullscreen_window(const WindowRequest& request) {
  return make_window(request, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void SdlPlatform::destroy_window(NativeWindow window) {
  auto it = windows_.find(window);
  if (it == windows_.end()) return;
  if (canvas_window_ == window) close_canvas();
  SDL_DestroyWindow(it->second);
  windows_.erase(it);
}

void SdlPlatform::set_topmost(NativeWindow window, bool on) {
  auto it = windows_.find(window);
  if (it != windows_.end()) SDL_SetWindowAlwaysOnTop(it->second, on ? SDL_TRUE : SDL_FALSE);
}

void SdlPlatform::set_cursor_visible(bool visible) { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

bool SdlPlatform::open_canvas(NativeWindow window, std::int32_t width, std::int32_t height, bool vsync) {
  close_canvas();
  auto it = windows_.find(window);
  if (it == windows_.end()) {
    failure_ = "the window is gone";
    return false;
  }
  const std::uint32_t flags = vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
  if (const int preferred = preferred_renderer_index(); preferred >= 0)
    renderer_ = SDL_CreateRenderer(it->second, preferred, flags | SDL_RENDERER_ACCELERATED);
  if (!renderer_) renderer_ = SDL_CreateRenderer(it->second, -1, flags | SDL_RENDERER_ACCELERATED);
  if (!renderer_) renderer_ = SDL_CreateRenderer(it->second, -1, flags);
  if (!renderer_) return fail("SDL_CreateRenderer");
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
  if (!texture_) {
    fail("SDL_CreateTexture");
    close_canvas();
    return false;
  }
  SDL_RendererInfo info;
  vsync_ = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
  canvas_window_ = window;
  // Should the renderer have replaced the window after all, the new one needs the focus again.
  SDL_RaiseWindow(it->second);
  SDL_SetWindowInputFocus(it->second);
  return true;
}

void SdlPlatform::close_canvas() {
  if (enlarged_) SDL_DestroyTexture(enlarged_);
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  enlarged_ = nullptr;
  enlarged_factor_ = 0;
  texture_ = nullptr;
  renderer_ = nullptr;
  canvas_window_ = 0;
  vsync_ = false;
  has_frame_ = false;
}

bool SdlPlatform::present(const Surface& frame) {
  if (!renderer_ || !texture_) return false;
  if (SDL_UpdateTexture(texture_, nullptr, frame.pixels.data(), frame.width * 4) != 0) return false;
  has_frame_ = true;
  return show_last_frame();
}

bool SdlPlatform::fail(const char* step) {
  failure_ = std::string(step) + ": " + SDL_GetError();
  return false;
}

bool SdlPlatform::show_last_frame() {
  int out_width = 0, out_height = 0, width = 0, height = 0;
  if (SDL_GetRendererOutputSize(renderer_, &out_width, &out_height) != 0 ||
      SDL_QueryTexture(texture_, nullptr, nullptr, &width, &height) != 0)
    return false;
  const PictureFit fit = fit_picture(out_width, out_height, width, height);
  const SDL_Rect place{fit.x, fit.y, fit.width, fit.height};
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_Texture* source = texture_;
  if (fit.reduce && enlarge(fit.factor, width, height)) source = enlarged_;
  if (SDL_RenderCopy(renderer_, source, nullptr, &place) != 0) return false;
  SDL_RenderPresent(renderer_);
  return true;
}

bool SdlPlatform::enlarge(std::int32_t factor, std::int32_t width, std::int32_t height) {
  if (enlarged_factor_ != factor) {
    if (enlarged_) SDL_DestroyTexture(enlarged_);
    enlarged_factor_ = factor;
    enlarged_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, factor * width,
                                  factor * height);
    // The reduction from the enlarged picture is the one linear step; everything else is nearest.
    if (enlarged_) SDL_SetTextureScaleMode(enlarged_, SDL_ScaleModeLinear);
  }
  // Without render targets the picture goes straight to its place, nearest-neighbour.
  if (!enlarged_ || SDL_SetRenderTarget(renderer_, enlarged_) != 0) return false;
  const bool copied = SDL_RenderCopy(renderer_, texture_, nullptr, nullptr) == 0;
  SDL_SetRenderTarget(renderer_, nullptr);
  return copied;
}

bool SdlPlatform::vsync_confirmed() {
  // Only a vsync renderer on a display with a known refresh rate paces by itself.
  if (!vsync_) return false;
  auto it = windows_.find(canvas_window_);
  if (it == windows_.end()) return false;
  SDL_DisplayMode mode;
  const int display = SDL_GetWindowDisplayIndex(it->second);
  return display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0;
}

void SdlPlatform::pump_events(std::vector<SystemEvent>& out) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_KEYDOWN: out.push_back(SystemEvent::key_event(virtual_key(event.key.keysym.sym), true)); break;
      case SDL_KEYUP: out.push_back(SystemEvent::key_event(virtual_key(event.key.keysym.sym), false)); break;
      case SDL_WINDOWEVENT:
        switch (event.window.event) {
          case SDL_WINDOWEVENT_CLOSE: out.push_back({SystemEvent::Kind::close_request, 0, event_close}); break;
          case SDL_WINDOWEVENT_EXPOSED:
            // Uncovered parts show the last frame again, also during the intro's long waits.
            if (has_frame_ && static_cast<NativeWindow>(event.window.windowID) == canvas_window_) show_last_frame();
            out.push_back({SystemEvent::Kind::other, 0, event_paint});
            break;
          case SDL_WINDOWEVENT_MOVED: out.push_back({SystemEvent::Kind::other, 0, event_move}); break;
          case SDL_WINDOWEVENT_SIZE_CHANGED: out.push_back({SystemEvent::Kind::other, 0, event_size}); break;
          case SDL_WINDOWEVENT_FOCUS_GAINED:
          case SDL_WINDOWEVENT_FOCUS_LOST: out.push_back({SystemEvent::Kind::other, 0, event_activate}); break;
          default: break;
        }
        break;
      default: break;  // the quit request and pointer traffic: the program reacts to Escape only
    }
  }
}

// The counter is the monotonic clock in nanoseconds, so that a frame's deadline is a moment the
// pacing can sleep to.
std::uint64_t SdlPlatform::counter() { return DeadlineSleep::now(); }
std::uint64_t SdlPlatform::counter_frequency() { return 1'000'000'000; }
std::uint32_t SdlPlatform::ticks_ms() { return static_cast<std::uint32_t>(SDL_GetTicks64()); }
void SdlPlatform::sleep_ms(std::uint32_t ms) { SDL_Delay(ms); }
void SdlPlatform::wait_until(std::uint64_t counter_value) { pacing_sleep_.wait_until(counter_value); }

std::uint64_t SdlPlatform::random_seed() {
  return std::hash<std::thread::id>{}(std::this_thread::get_id()) ^ SDL_GetPerformanceCounter();
}

// Accepted at once; the device opens in the background. Sounds played before it is open, or on a
// machine without a sound card, are mixed for nobody: the program runs silent.
bool SdlPlatform::open_audio(SoundMixer& mixer) {
  if (audio_opener_.joinable()) return true;
  audio_opener_ = std::thread([this, &mixer] {
    // SDL keeps per-thread state (its error text) for threads it did not create until told.
    struct SdlThreadState {
      ~SdlThreadState() { SDL_TLSCleanup(); }
    } const thread_state;
    const AlsaErrorsSilenced quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(SoundMixer::output_rate);
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 1024;
    want.callback = audio_callback;
    want.userdata = &mixer;
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (device == 0) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return;
    }
    SDL_PauseAudioDevice(device, 0);
    audio_device_ = device;
  });
  return true;
}

void SdlPlatform::close_audio() {
  if (!audio_opener_.joinable()) return;
  audio_opener_.join();
  const std::uint32_t device = audio_device_.exchange(0);
  if (device == 0) return;
  SDL_CloseAudioDevice(device);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace present
