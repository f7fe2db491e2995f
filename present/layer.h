// The presentation layer the program is written against: id-keyed windows, one screen, sprites,
// quads, images, 2D drawing, pacing, keys, ticks, random numbers and sound effects. Every
// operation on an id that holds nothing does nothing and returns 0.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "back_buffer.h"
#include "colour.h"
#include "id_store.h"
#include "keys.h"
#include "pacing.h"
#include "platform.h"
#include "random.h"
#include "sound_mixer.h"
#include "surface.h"

namespace present {

// Window flags.
inline constexpr std::uint32_t window_flag_borderless = 0x80000000u;
inline constexpr std::uint32_t window_flag_centre_screen = 1;
inline constexpr std::uint32_t window_flag_centre_parent = 2;

// Sprite modes: only quad-capable sprites can be bound to a quad; every other mode makes a plain
// one. Mode 1 is a second name for plain that the chooser's pictures and the flash overlay are
// loaded with.
inline constexpr std::int32_t sprite_mode_plain = 0;
inline constexpr std::int32_t sprite_mode_plain_1 = 1;
inline constexpr std::int32_t sprite_mode_quad = 4;

// Screen sync modes: every mode but immediate waits for the vertical blank.
inline constexpr std::int32_t sync_mode_immediate = 0;
inline constexpr std::int32_t sync_mode_vertical_blank = 1;

// Image resize modes.
inline constexpr std::int32_t resize_smooth = 0;
inline constexpr std::int32_t resize_nearest = 1;

using Bytes = std::span<const std::uint8_t>;

class Layer {
 public:
  explicit Layer(Platform& platform);
  ~Layer();
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;

  Platform& platform() { return platform_; }

  // Releases everything: screen, sprites, quads, images, windows, sounds and the sound output.
  void shutdown();

  // Windows, screens, frames.
  std::int32_t open_window(std::int32_t id, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                           std::string_view title, std::uint32_t flags);
  std::int32_t window_handle(std::int32_t id) const;
  void set_window_topmost(std::int32_t id, std::int32_t on);
  std::int32_t poll_window_event();
  void close_window(std::int32_t id);
  std::int32_t open_windowed_screen(std::int32_t parent, std::int32_t x, std::int32_t y, std::int32_t width,
                                    std::int32_t height, std::int32_t auto_stretch, std::int32_t right_offset,
                                    std::int32_t bottom_offset, std::int32_t sync_mode);
  // Not stretched, no offsets, synchronised with the vertical blank.
  std::int32_t open_windowed_screen(std::int32_t parent, std::int32_t x, std::int32_t y, std::int32_t width,
                                    std::int32_t height) {
    return open_windowed_screen(parent, x, y, width, height, 0, 0, 0, sync_mode_vertical_blank);
  }
  std::int32_t open_full_screen(std::int32_t width, std::int32_t height, std::int32_t depth, std::string_view title,
                                std::int32_t sync_mode, std::int32_t refresh_rate);
  void close_screen();
  void clear_screen(Colour colour);
  std::int32_t flip_buffers();
  std::int32_t set_frame_rate(std::int32_t fps);
  std::int32_t examine_desktops();
  std::int32_t desktop_depth(std::int32_t index) const;
  std::int32_t desktop_refresh_rate(std::int32_t index) const;
  bool screen_open() const { return screen_.open; }
  // What the last failed window or screen open could not make ("window", "full-screen window",
  // "renderer", "full screen") and why; empty after a success.
  struct OpenFailure {
    std::string what;
    std::string reason;
  };
  const OpenFailure& last_open_failure() const { return open_failure_; }
  std::int32_t screen_width() const { return screen_.open ? screen_.back.width() : 0; }
  std::int32_t screen_height() const { return screen_.open ? screen_.back.height() : 0; }
  const Surface& back_buffer() const { return screen_.back.settled(); }

  // Input and pointer.
  bool key_pressed(std::int32_t key);
  std::int32_t show_cursor(bool show);

  // Sprites and quads.
  std::int32_t load_sprite(std::int32_t id, Bytes bmp, std::int32_t mode = sprite_mode_plain);
  std::int32_t create_sprite(std::int32_t id, std::int32_t width, std::int32_t height,
                             std::int32_t mode = sprite_mode_plain);
  std::int32_t grab_sprite(std::int32_t id, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                           std::int32_t mode);
  void set_sprite_key_colour(std::int32_t id, Colour colour);
  void show_sprite(std::int32_t id, std::int32_t x, std::int32_t y);
  void show_sprite_keyed(std::int32_t id, std::int32_t x, std::int32_t y);
  std::int32_t sprite_width(std::int32_t id) const;
  std::int32_t sprite_height(std::int32_t id) const;
  std::int32_t create_quad(std::int32_t quad_id, std::int32_t sprite_id);
  std::int32_t begin_quads();
  void show_quad(std::int32_t quad_id, std::int32_t x, std::int32_t y, std::int32_t alpha = 255);
  void end_quads();

  // Images and 2D drawing.
  std::int32_t load_image(std::int32_t id, Bytes bmp);
  std::int32_t grab_image(std::int32_t source_id, std::int32_t new_id, std::int32_t x, std::int32_t y,
                          std::int32_t width, std::int32_t height);
  std::int32_t resize_image(std::int32_t id, std::int32_t width, std::int32_t height, std::int32_t mode);
  std::int32_t image_width(std::int32_t id) const;
  std::int32_t image_height(std::int32_t id) const;
  std::int32_t image_handle(std::int32_t id) const;
  std::int32_t screen_target();
  std::int32_t sprite_target(std::int32_t sprite_id);
  std::int32_t begin_drawing(std::int32_t target);
  void draw_box(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, Colour colour);
  void draw_image(std::int32_t handle, std::int32_t x, std::int32_t y);
  void end_drawing();

  // Timing, random numbers, sound effects.
  void delay_ms(std::uint32_t ms);
  std::uint32_t tick_count();
  std::int32_t random_int(std::int32_t max);
  std::int32_t init_sound();
  std::int32_t load_sound(std::int32_t id, Bytes wav);
  std::int32_t play_sound(std::int32_t id);

  // Window icon for every window opened later (the app icon); null for none.
  void set_window_icon(std::optional<Surface> icon) { icon_ = std::move(icon); }

 private:
  struct Window {
    NativeWindow native = 0;
  };
  struct Sprite {
    Surface pixels;  // alpha 0 where the colour equals the key
    Colour key = 0;
    std::int32_t mode = 0;
    std::uint64_t serial = 0;  // identifies this very sprite, so a quad never shows a successor
  };
  struct Quad {
    std::int32_t sprite_id = 0;
    std::uint64_t sprite_serial = 0;
  };
  struct Image {
    Surface pixels;  // alpha unused
    std::uint16_t bits = 24;
    std::int32_t handle = 0;
  };
  struct Screen {
    bool open = false;
    bool full = false;
    bool device_usable = false;
    NativeWindow fullscreen_window = 0;
    std::int32_t depth = 0;
    std::int32_t refresh = 0;
    BackBuffer back;
  };
  struct DrawTarget {
    std::int32_t token = 0;
    std::int32_t sprite_id = 0;  // 0 with on_screen
    bool on_screen = false;
    std::uint64_t sprite_serial = 0;
    Surface copy;  // the sprite's colours while drawing into it
  };

  std::int32_t put_sprite(std::int32_t id, Surface pixels, std::int32_t mode);
  void apply_key(Sprite& sprite) const;
  bool drawing_possible() const;
  Surface& drawing_surface(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
  void pump();
  std::int32_t failed(std::string what);
  void release_sprites();
  void release_image_handle(std::int32_t id);

  Platform& platform_;
  IdStore<Window> windows_;
  IdStore<Sprite> sprites_;
  IdStore<Quad> quads_;
  IdStore<Image> images_;
  IdStore<std::shared_ptr<const SoundData>> sounds_;
  std::unordered_map<std::int32_t, std::int32_t> image_handles_;  // handle -> image id
  Screen screen_;
  FramePacing pacing_;
  Keyboard keyboard_;
  RandomSource random_;
  std::vector<SystemEvent> pending_;       // scratch for pumping
  std::vector<std::int32_t> event_queue_;  // codes not yet returned by poll_window_event
  std::vector<DisplayMode> desktops_;
  std::optional<DrawTarget> pending_target_;
  std::optional<DrawTarget> drawing_;
  Surface spare_copy_;  // a sprite's former pixels, kept for the next sprite target's copy
  std::optional<Surface> icon_;
  OpenFailure open_failure_;
  SoundMixer mixer_;
  Colour default_key_ = 0;
  std::uint64_t next_serial_ = 1;
  std::int32_t next_token_ = 1;
  std::int32_t next_image_handle_ = 1;
  std::int32_t cursor_counter_ = 0;
  bool sound_open_ = false;
};

}  // namespace present
