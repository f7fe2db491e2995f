// Text set in the DejaVu fonts through FreeType, as coverage masks that the generators colour.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

struct Mask {
  int width = 0, height = 0;
  std::vector<std::uint8_t> cover;  // 0..255, rows top-down

  Mask(int w, int h) : width(w), height(h), cover(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0) {}
  std::uint8_t at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return cover[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
  std::uint8_t& ref(int x, int y) {
    return cover[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
};

enum class Face { sans_bold, sans_condensed_bold, mono, mono_bold };

struct TextStyle {
  Face face = Face::sans_bold;
  int pixel_height = 16;      // nominal em size in pixels
  int width_permille = 1000;  // horizontal scale, 1000 = as designed
  int tracking = 0;           // extra pixels between characters
  bool smooth = true;         // anti-aliased coverage; false gives 0/255 only
};

// One line of text in a mask as high as the face's line box, baseline at `baseline_of`; the pen
// starts `pad_of` pixels in and as many are left after it, so overhanging ink is kept.
Mask set_line(std::string_view text, const TextStyle& style);
int baseline_of(const TextStyle& style);
int pad_of(const TextStyle& style);

// The mask cut down to the bounding box of its inked pixels (a 1x1 empty mask if none).
Mask trim(const Mask& mask);

// Copies `src` into `dst` with its top-left at (x, y), keeping the larger coverage.
void stamp(Mask& dst, const Mask& src, int x, int y);
