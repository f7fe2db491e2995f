// Sprites (pictures with a key colour, drawn 1:1) and quads (a sprite drawn with an opacity).
#include <algorithm>

#include "bmp.h"
#include "layer.h"

namespace present {

void Layer::apply_key(Sprite& sprite) const {
  const std::uint32_t key = pixel_from_colour(sprite.key);
  // A select without a branch, so the compiler can key several pixels at once.
  for (std::uint32_t& p : sprite.pixels.pixels) p = rgb_of(p) | (0xFF000000u & (0u - (rgb_of(p) != key)));
}

std::int32_t Layer::put_sprite(std::int32_t id, Surface pixels, std::int32_t mode) {
  Sprite sprite{std::move(pixels), default_key_, mode, next_serial_++};
  apply_key(sprite);
  const std::int32_t used = sprites_.put(id, std::move(sprite));
  return id == fresh_id ? used : 1;
}

std::int32_t Layer::load_sprite(std::int32_t id, Bytes bmp, std::int32_t mode) {
  sprites_.release(id);
  if (!screen_.open) return 0;
  auto decoded = decode_bmp(bmp);
  if (!decoded) return 0;
  Picture& pic = *decoded.value;
  Surface surface;
  surface.width = pic.width;
  surface.height = pic.height;
  surface.pixels = std::move(pic.pixels);
  return put_sprite(id, std::move(surface), mode);
}

std::int32_t Layer::create_sprite(std::int32_t id, std::int32_t width, std::int32_t height, std::int32_t mode) {
  sprites_.release(id);
  if (!screen_.open || width <= 0 || height <= 0 || width > 32767 || height > 32767) return 0;
  return put_sprite(id, Surface(width, height, 0), mode);
}

std::int32_t Layer::grab_sprite(std::int32_t id, std::int32_t x, std::int32_t y, std::int32_t width,
                                std::int32_t height, std::int32_t mode) {
  if (!screen_.open || width <= 0 || height <= 0 || x < 0 || y < 0 || std::int64_t{x} + width > screen_.back.width() ||
      std::int64_t{y} + height > screen_.back.height())
    return 0;
  const Surface& back = screen_.back.draw_rows(y, height);
  if (Sprite* old = sprites_.find(id); old && old->pixels.width == width && old->pixels.height == height) {
    // Reused in place: quads bound to it keep showing it; the key goes back to the default. The
    // chooser grabs every frame, so this copies into the pixels the sprite has.
    for (std::int32_t row = 0; row < height; ++row) std::copy_n(back.row(y + row) + x, width, old->pixels.row(row));
    old->key = default_key_;
    old->mode = mode;
    apply_key(*old);
    return 1;
  }
  return put_sprite(id, cut(back, x, y, width, height), mode);
}

void Layer::set_sprite_key_colour(std::int32_t id, Colour colour) {
  colour &= 0xFFFFFF;
  if (id == fresh_id) {
    default_key_ = colour;
    return;
  }
  Sprite* sprite = sprites_.find(id);
  if (!sprite || sprite->key == colour) return;
  sprite->key = colour;
  apply_key(*sprite);
}

void Layer::show_sprite(std::int32_t id, std::int32_t x, std::int32_t y) {
  const Sprite* sprite = sprites_.find(id);
  if (!sprite || !screen_.open) return;
  const Surface& picture = sprite->pixels;
  blit(screen_.back.cover(x, y, picture.width, picture.height), picture, x, y, Blend::opaque);
}

void Layer::show_sprite_keyed(std::int32_t id, std::int32_t x, std::int32_t y) {
  const Sprite* sprite = sprites_.find(id);
  if (sprite && screen_.open)
    blit(screen_.back.draw_rows(y, sprite->pixels.height), sprite->pixels, x, y, Blend::keyed);
}

std::int32_t Layer::sprite_width(std::int32_t id) const {
  const Sprite* sprite = sprites_.find(id);
  return sprite ? sprite->pixels.width : 0;
}

std::int32_t Layer::sprite_height(std::int32_t id) const {
  const Sprite* sprite = sprites_.find(id);
  return sprite ? sprite->pixels.height : 0;
}

std::int32_t Layer::create_quad(std::int32_t quad_id, std::int32_t sprite_id) {
  quads_.release(quad_id);
  const Sprite* sprite = sprites_.find(sprite_id);
  if (!sprite || (sprite->mode & sprite_mode_quad) == 0) return 0;
  const std::int32_t used = quads_.put(quad_id, Quad{sprite_id, sprite->serial});
  return quad_id == fresh_id ? used : 1;
}

// The compositor blends quads and copies sprites with no settings to switch between them, so
// a batch needs no state: sprites may be drawn inside one and quads outside one alike.
std::int32_t Layer::begin_quads() { return 1; }

void Layer::show_quad(std::int32_t quad_id, std::int32_t x, std::int32_t y, std::int32_t alpha) {
  const Quad* quad = quads_.find(quad_id);
  if (!quad || !screen_.open) return;
  // The quad looks its sprite up now: a sprite released or replaced since is never read.
  const Sprite* sprite = sprites_.find(quad->sprite_id);
  if (!sprite || sprite->serial != quad->sprite_serial) return;
  blit_alpha(screen_.back.draw_rows(y, sprite->pixels.height), sprite->pixels, x, y,
             static_cast<std::uint8_t>(alpha & 0xFF));
}

void Layer::end_quads() {}

}  // namespace present
