/*
 * Synthesises its pictures in memory as 24-bit BMPs and draws them through one layer. The
 * constructor opens window and screen and loads the sprites once, so compose only draws. Each
 * frame depends on its number alone.
 */
#include "compose_scene.h"

#include <cstddef>
#include <vector>

namespace bench {
namespace {

// A picture with both key-coloured (black) and drawn pixels, as the menu's sprites have.
std::vector<std::uint8_t> striped_bmp(std::int32_t w, std::int32_t h) {
  // BMP rows are padded to whole four-byte units: 3 pixels need 9 bytes and take 12.
  const std::size_t stride = ((static_cast<std::size_t>(w) * 24 + 31) / 32) * 4;
  std::vector<std::uint8_t> b(54 + stride * static_cast<std::size_t>(h), 0);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  put32(2, static_cast<std::uint32_t>(b.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(w));
  put32(22, static_cast<std::uint32_t>(h));
  b[26] = 1, b[28] = 24;
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x)
      if ((x / 3 + y) % 4 != 0) {
        std::uint8_t* p = &b[54 + stride * static_cast<std::size_t>(y) + static_cast<std::size_t>(x) * 3];
        // The fixed red keeps drawn pixels from being black, even where x and y are both multiples
        // of 256.
        p[0] = static_cast<std::uint8_t>(x), p[1] = static_cast<std::uint8_t>(y), p[2] = 200;
      }
  return b;
}

}  // namespace

ComposeScene::ComposeScene() {
  const std::int32_t window = layer_.open_window(-1, 0, 0, width, height, "", 0x80000003u);
  layer_.open_windowed_screen(layer_.window_handle(window), 0, 0, width, height);
  layer_.load_sprite(1, striped_bmp(width, height), 0);                   // opaque full-screen picture
  layer_.load_sprite(2, striped_bmp(64, 64), 0);                          // keyed glyphs and globes
  layer_.load_sprite(3, striped_bmp(356, 2), present::sprite_mode_quad);  // logo strips
  layer_.create_quad(3, 3);
}

void ComposeScene::compose(std::int32_t frame) {
  layer_.clear_screen(0);
  layer_.show_sprite(1, 0, 0);
  // At frame 0 the last sprite starts at x 672, beyond the right edge; by frame 63 the first is at
  // -63, one column visible.
  for (std::int32_t i = 0; i < 15; ++i) layer_.show_sprite_keyed(2, i * 48 - frame % 64, 312 + (i % 3) * 40);
  layer_.begin_quads();
  // Two-row strips at two-row steps leave no gaps.
  for (std::int32_t i = 0; i < 67; ++i) layer_.show_quad(3, 142 + (i + frame) % 9, 53 + i * 2, 160);
  layer_.end_quads();
}

}  // namespace bench
