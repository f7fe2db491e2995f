// Images (pictures in memory, cut and rescaled at set-up) and 2D drawing onto the screen or a sprite.
#include "bmp.h"
#include "layer.h"

namespace present {

void Layer::release_image_handle(std::int32_t id) {
  if (const Image* old = images_.find(id)) image_handles_.erase(old->handle);
  images_.release(id);
}

std::int32_t Layer::load_image(std::int32_t id, Bytes bmp) {
  release_image_handle(id);
  auto decoded = decode_bmp(bmp);
  if (!decoded) return 0;
  Picture& pic = *decoded.value;
  Image image;
  image.pixels.width = pic.width;
  image.pixels.height = pic.height;
  image.pixels.pixels = std::move(pic.pixels);
  image.bits = pic.source_bits == 32 ? 32 : 24;
  image.handle = next_image_handle_++;
  const std::int32_t handle = image.handle;
  const std::int32_t used = images_.put(id, std::move(image));
  image_handles_[handle] = used;
  return id == fresh_id ? used : 1;
}

std::int32_t Layer::grab_image(std::int32_t source_id, std::int32_t new_id, std::int32_t x, std::int32_t y,
                               std::int32_t width, std::int32_t height) {
  const Image* source = images_.find(source_id);
  if (!source || width <= 0 || height <= 0 || width > max_picture_side || height > max_picture_side) return 0;
  Image image;
  image.pixels = cut(source->pixels, x, y, width, height);
  image.bits = source->bits;
  image.handle = next_image_handle_++;
  // Only now is the target released: the source may be the same id.
  release_image_handle(new_id);
  const std::int32_t handle = image.handle;
  const std::int32_t used = images_.put(new_id, std::move(image));
  image_handles_[handle] = used;
  return new_id == fresh_id ? used : 1;
}

std::int32_t Layer::resize_image(std::int32_t id, std::int32_t width, std::int32_t height, std::int32_t mode) {
  Image* image = images_.find(id);
  if (!image) return 0;
  if (width == position_default) width = image->pixels.width;
  if (height == position_default) height = image->pixels.height;
  if (width <= 0 || height <= 0 || width > max_picture_side || height > max_picture_side) return 0;
  if (width == image->pixels.width && height == image->pixels.height) return 1;
  image->pixels = mode == resize_smooth ? rescale_smooth(image->pixels, width, height)
                                        : rescale_nearest(image->pixels, width, height);
  return 1;
}

std::int32_t Layer::image_width(std::int32_t id) const {
  const Image* image = images_.find(id);
  return image ? image->pixels.width : 0;
}

std::int32_t Layer::image_height(std::int32_t id) const {
  const Image* image = images_.find(id);
  return image ? image->pixels.height : 0;
}

std::int32_t Layer::image_handle(std::int32_t id) const {
  const Image* image = images_.find(id);
  return image ? image->handle : 0;
}

std::int32_t Layer::screen_target() {
  if (!screen_.open) return 0;
  pending_target_ = DrawTarget{next_token_++, 0, true, 0, {}};
  return pending_target_->token;
}

std::int32_t Layer::sprite_target(std::int32_t sprite_id) {
  const Sprite* sprite = sprites_.find(sprite_id);
  if (!sprite) return 0;
  // The copy reuses the buffer the last sprite drawing left behind: no allocation per frame.
  Surface copy = std::move(spare_copy_);
  copy.width = sprite->pixels.width;
  copy.height = sprite->pixels.height;
  copy.pixels.assign(sprite->pixels.pixels.begin(), sprite->pixels.pixels.end());
  pending_target_ = DrawTarget{next_token_++, sprite_id, false, sprite->serial, std::move(copy)};
  return pending_target_->token;
}

std::int32_t Layer::begin_drawing(std::int32_t target) {
  if (target == 0 || !pending_target_ || pending_target_->token != target) return 0;
  if (drawing_) end_drawing();
  drawing_ = std::move(pending_target_);
  pending_target_.reset();
  return 1;
}

bool Layer::drawing_possible() const { return drawing_ && (!drawing_->on_screen || screen_.open); }

// Every 2D draw replaces the pixels of its rectangle, so on the screen it covers what is there.
Surface& Layer::drawing_surface(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  if (drawing_->on_screen) return screen_.back.cover(x, y, width, height);
  return drawing_->copy;
}

void Layer::draw_box(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, Colour colour) {
  if (!drawing_possible()) return;
  const std::uint32_t pixel = pixel_from_colour(colour) | 0xFF000000u;
  // A 1x1 box, also with -1 for a side, is one pixel; -1 takes the one to the left or above.
  if ((width == 1 || width == -1) && (height == 1 || height == -1)) {
    const std::int32_t px = width < 0 ? x - 1 : x, py = height < 0 ? y - 1 : y;
    return fill_rect(drawing_surface(px, py, 1, 1), px, py, 1, 1, pixel);
  }
  // A negative side grows the box to the left or upwards from (x, y), far edge excluded.
  std::int64_t x0 = x, y0 = y, w = width, h = height;
  if (w < 0) x0 += w, w = -w;
  if (h < 0) y0 += h, h = -h;
  if (w == 0 || h == 0) return;
  // Clamp to the target so the compositor's 32-bit arithmetic stays in range.
  const std::int32_t target_width = drawing_->on_screen ? screen_.back.width() : drawing_->copy.width;
  const std::int32_t target_height = drawing_->on_screen ? screen_.back.height() : drawing_->copy.height;
  const std::int64_t x1 = std::min<std::int64_t>(x0 + w, target_width),
                     y1 = std::min<std::int64_t>(y0 + h, target_height);
  x0 = std::max<std::int64_t>(x0, 0), y0 = std::max<std::int64_t>(y0, 0);
  if (x1 <= x0 || y1 <= y0) return;
  const auto bx = static_cast<std::int32_t>(x0), by = static_cast<std::int32_t>(y0);
  const auto bw = static_cast<std::int32_t>(x1 - x0), bh = static_cast<std::int32_t>(y1 - y0);
  fill_rect(drawing_surface(bx, by, bw, bh), bx, by, bw, bh, pixel);
}

void Layer::draw_image(std::int32_t handle, std::int32_t x, std::int32_t y) {
  if (!drawing_possible() || handle == 0) return;
  const auto it = image_handles_.find(handle);
  if (it == image_handles_.end()) return;
  const Image* image = images_.find(it->second);
  if (!image) return;
  blit(drawing_surface(x, y, image->pixels.width, image->pixels.height), image->pixels, x, y, Blend::opaque);
}

void Layer::end_drawing() {
  if (!drawing_) return;
  if (!drawing_->on_screen) {
    // Write the drawn colours back; alpha follows the sprite's current key.
    Sprite* sprite = sprites_.find(drawing_->sprite_id);
    if (sprite && sprite->serial == drawing_->sprite_serial) {
      std::swap(sprite->pixels, drawing_->copy);
      apply_key(*sprite);
      spare_copy_ = std::move(drawing_->copy);
    }
  }
  drawing_.reset();
}

}  // namespace present
