// Windows, the one screen, presenting and pacing frames, desktops, keys and the pointer.
#include <algorithm>
#include <string>

#include "layer.h"

namespace present {
namespace {
constexpr std::size_t max_queued_events = 1024;  // nobody may read them; never grow without bound
}

Layer::Layer(Platform& platform) : platform_(platform) { examine_desktops(); }

Layer::~Layer() { shutdown(); }

std::int32_t Layer::failed(std::string what) {
  open_failure_ = {std::move(what), platform_.failure_reason()};
  return 0;
}

void Layer::shutdown() {
  close_screen();
  windows_.for_each([&](std::int32_t, Window& w) { platform_.destroy_window(w.native); });
  windows_.clear();
  quads_.clear();
  images_.clear();
  image_handles_.clear();
  if (sound_open_) {
    platform_.close_audio();
    sound_open_ = false;
  }
  mixer_.stop_all();
  sounds_.clear();
  drawing_.reset();
  pending_target_.reset();
}

std::int32_t Layer::open_window(std::int32_t id, std::int32_t x, std::int32_t y, std::int32_t width,
                                std::int32_t height, std::string_view title, std::uint32_t flags) {
  if (id != fresh_id) {
    if (Window* old = windows_.find(id)) platform_.destroy_window(old->native);
    windows_.release(id);
  }
  open_failure_ = {};
  if (width <= 0 || height <= 0) return 0;
  WindowRequest request{
      x, y, width, height, (flags & window_flag_borderless) != 0, std::string(title), icon_ ? &*icon_ : nullptr};
  const DisplayMode primary = desktops_.empty() ? DisplayMode{} : desktops_.front();
  if (flags & window_flag_centre_screen) {
    request.width = std::min(width, primary.width);
    request.height = std::min(height, primary.height);
    request.x = primary.x + (primary.width - request.width) / 2;
    request.y = primary.y + (primary.height - request.height) / 2;
  } else if (flags & window_flag_centre_parent) {
    // There is no parent window on this platform: centre on the primary display, clamped.
    request.x = std::max(0, primary.x + (primary.width - width) / 2);
    request.y = std::max(0, primary.y + (primary.height - height) / 2);
  } else if (x == position_default || y == position_default) {
    request.x = request.y = position_default;
  }
  const NativeWindow native = platform_.create_window(request);
  if (native == 0) return failed("window");
  const std::int32_t used = windows_.put(id, Window{native});
  return id == fresh_id ? used : native;
}

std::int32_t Layer::window_handle(std::int32_t id) const {
  const Window* w = windows_.find(id);
  return w ? w->native : 0;
}

void Layer::set_window_topmost(std::int32_t id, std::int32_t on) {
  if (const Window* w = windows_.find(id)) platform_.set_topmost(w->native, on != 0);
}

void Layer::pump() {
  pending_.clear();
  platform_.pump_events(pending_);
  for (const SystemEvent& e : pending_) {
    if (e.kind == SystemEvent::Kind::key_down) keyboard_.key_down(e.key);
    if (e.kind == SystemEvent::Kind::key_up) keyboard_.key_up(e.key);
    if (e.code == 0) continue;
    if (event_queue_.size() >= max_queued_events) event_queue_.erase(event_queue_.begin());
    event_queue_.push_back(e.code);
  }
}

std::int32_t Layer::poll_window_event() {
  if (event_queue_.empty()) pump();
  if (event_queue_.empty()) return 0;
  const std::int32_t code = event_queue_.front();
  event_queue_.erase(event_queue_.begin());
  return code;
}

void Layer::close_window(std::int32_t id) {
  Window* w = windows_.find(id);
  if (!w) return;
  // A windowed screen inside this window loses its drawing area; close_screen later still works.
  platform_.destroy_window(w->native);
  windows_.release(id);
}

std::int32_t Layer::open_windowed_screen(std::int32_t parent, std::int32_t x, std::int32_t y, std::int32_t width,
                                         std::int32_t height, std::int32_t auto_stretch, std::int32_t right_offset,
                                         std::int32_t bottom_offset, std::int32_t sync_mode) {
  // The drawing area always fills the window here: offsets and stretching have no counterpart.
  (void)x, (void)y, (void)auto_stretch, (void)right_offset, (void)bottom_offset;
  close_screen();
  open_failure_ = {};
  if (parent == 0 || width <= 0 || height <= 0) return 0;
  if (!platform_.open_canvas(parent, width, height, sync_mode != sync_mode_immediate)) return failed("renderer");
  screen_.open = true;
  screen_.full = false;
  screen_.device_usable = true;
  screen_.back = BackBuffer(width, height);
  const DisplayMode primary = desktops_.empty() ? DisplayMode{} : desktops_.front();
  screen_.depth = primary.depth;
  screen_.refresh = primary.refresh;
  return 1;
}

std::int32_t Layer::open_full_screen(std::int32_t width, std::int32_t height, std::int32_t depth,
                                     std::string_view title, std::int32_t sync_mode, std::int32_t refresh_rate) {
  close_screen();
  open_failure_ = {};
  if (width <= 0 || height <= 0) return 0;
  if (depth != 16 && depth != 32) {
    open_failure_ = {"full screen", "no pixel format for a depth of " + std::to_string(depth) + " bits"};
    return 0;
  }
  WindowRequest request{0, 0, width, height, true, std::string(title), icon_ ? &*icon_ : nullptr};
  const NativeWindow window = platform_.create_fullscreen_window(request);
  if (window == 0) return failed("full-screen window");
  show_cursor(false);
  if (!platform_.open_canvas(window, width, height, sync_mode != sync_mode_immediate)) {
    failed("renderer");
    show_cursor(true);
    platform_.destroy_window(window);
    return 0;
  }
  screen_.open = true;
  screen_.full = true;
  screen_.device_usable = true;
  screen_.fullscreen_window = window;
  screen_.back = BackBuffer(width, height);
  screen_.depth = depth;
  screen_.refresh = refresh_rate == -1 ? 0 : refresh_rate;
  return 1;
}

void Layer::release_sprites() {
  sprites_.clear();
  if (drawing_ && !drawing_->on_screen) drawing_.reset();
}

void Layer::close_screen() {
  if (!screen_.open) return;
  release_sprites();
  if (drawing_ && drawing_->on_screen) drawing_.reset();
  platform_.close_canvas();
  if (screen_.full) {
    show_cursor(true);
    platform_.destroy_window(screen_.fullscreen_window);
  }
  screen_ = Screen{};
}

void Layer::clear_screen(Colour colour) {
  if (screen_.open) screen_.back.clear(pixel_from_colour(colour));
}

std::int32_t Layer::flip_buffers() {
  if (screen_.full) pump();
  std::int32_t result = 1;
  if (screen_.open && screen_.device_usable) {
    if (!platform_.present(screen_.back.settled())) result = 0;
  }
  if (pacing_.waits(screen_.refresh, platform_.vsync_confirmed())) {
    const std::uint64_t now = platform_.counter();
    if (now <= pacing_.deadline()) platform_.wait_until(pacing_.wait_target(now));
    pacing_.last_flip_time = platform_.counter();
  }
  return result;
}

std::int32_t Layer::set_frame_rate(std::int32_t fps) {
  const std::uint64_t frequency = platform_.counter_frequency();
  if (frequency == 0) return 0;
  pacing_.set_rate(fps, frequency);
  return 1;
}

std::int32_t Layer::examine_desktops() {
  desktops_ = platform_.displays();
  if (desktops_.empty()) desktops_.push_back(DisplayMode{0, 0, 640, 480, 32, 0});
  for (DisplayMode& d : desktops_) {
    if (d.refresh == 1) d.refresh = 0;  // "hardware default"
    if (d.depth == 24) d.depth = 32;    // X11 reports 24 for 8:8:8 pixels in 32-bit words
  }
  return static_cast<std::int32_t>(desktops_.size());
}

std::int32_t Layer::desktop_depth(std::int32_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= desktops_.size()) return 0;
  return desktops_[static_cast<std::size_t>(index)].depth;
}

std::int32_t Layer::desktop_refresh_rate(std::int32_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= desktops_.size()) return 0;
  return desktops_[static_cast<std::size_t>(index)].refresh;
}

bool Layer::key_pressed(std::int32_t key) {
  pump();
  return keyboard_.pressed(key);
}

std::int32_t Layer::show_cursor(bool show) {
  cursor_counter_ += show ? 1 : -1;
  platform_.set_cursor_visible(cursor_counter_ >= 0);
  return cursor_counter_;
}

}  // namespace present
