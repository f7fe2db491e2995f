// The mode chooser's pictures: the backdrop that shows through the three level bars (lit LED
// segments from green at the bottom to red at the top) and the 16x16 font in grey levels.
#include "asset_file.h"
#include "bmp_file.h"
#include "det_math.h"
#include "lettering.h"

#include <array>

namespace {

// --- chooser_backdrop ------------------------------------------------------------------------

constexpr int backdrop_w = 340, backdrop_h = 120;
constexpr int bar_left = 122, bar_pitch = 34, bar_w = 32;  // where the level bars open windows
constexpr int segment_h = 6;                               // one LED: a dark gap row, five lit rows
constexpr int hues = 5, shades = 3;

// Index 0 is the gap between segments; then 5 hues (green to red) in 3 shades each. There is
// no pure black and no pure white: the backdrop is only ever seen lit.
constexpr std::array<Rgb, 16> backdrop_palette = {{
    {14, 22, 16},
    {0, 96, 24},
    {20, 176, 52},
    {150, 250, 160},
    {70, 110, 0},
    {140, 200, 20},
    {220, 250, 140},
    {130, 110, 0},
    {230, 200, 10},
    {254, 246, 150},
    {140, 60, 0},
    {240, 128, 16},
    {254, 210, 150},
    {130, 10, 10},
    {236, 32, 32},
    {254, 160, 150},
}};

IndexedPicture chooser_backdrop() {
  IndexedPicture picture(backdrop_w, backdrop_h);
  for (int y = 0; y < backdrop_h; ++y) {
    const int height = backdrop_h - 1 - y;  // rows counted from the bottom edge
    const int row_in_segment = height % segment_h;
    const int hue = height * hues / backdrop_h;
    for (int x = 0; x < backdrop_w; ++x) {
      const int column = ((x - bar_left) % bar_pitch + bar_pitch) % bar_pitch;
      if (row_in_segment == 0 || column >= bar_w) {
        picture.at(x, y) = 0;
        continue;
      }
      // Each LED is a rounded tube lit from the upper left: dark rims at both sides and
      // along its foot, its top row and a stripe left of the middle catching the light.
      const bool rim = column < 2 || column >= bar_w - 3;
      const bool top = row_in_segment == segment_h - 1;
      const bool stripe = column >= 7 && column <= 12 && row_in_segment >= 3;
      int shade = 1;
      if (rim)
        shade = top ? 1 : 0;
      else if (top || stripe)
        shade = 2;
      else if (row_in_segment == 1)
        shade = 0;
      picture.at(x, y) = static_cast<std::uint8_t>(1 + hue * shades + shade);
    }
  }
  return picture;
}

// --- small_font_sheet ------------------------------------------------------------------------

constexpr int sheet_w = 159, sheet_h = 96;  // 10 x 6 cells; the tenth column lacks its last pixel
constexpr int cell = 16, cells_per_row = 10;
constexpr int first_code = 32;
constexpr int ink_right = 14;  // keeps the last column's ink inside the 159-pixel sheet
constexpr int baseline = 13;

std::array<Rgb, 16> grey_palette() {
  std::array<Rgb, 16> palette{};
  for (int i = 0; i < 16; ++i) {
    const auto v = static_cast<std::uint8_t>(i * 17);
    palette[static_cast<std::size_t>(i)] = {v, v, v};
  }
  return palette;
}

IndexedPicture small_font_sheet() {
  IndexedPicture sheet(sheet_w, sheet_h);
  const TextStyle style{Face::sans_bold, 15, 900, 0, true};
  const int mask_baseline = baseline_of(style);
  const int rows = sheet_h / cell;
  for (int n = 0; n < rows * cells_per_row; ++n) {
    const char c = static_cast<char>(first_code + n);
    if (c == ' ' || c == ':') continue;  // the chooser's colons must not show
    const Mask line = set_line(std::string_view(&c, 1), style);
    const Mask ink = trim(line);
    // Horizontal placement by the ink, vertical by the baseline, so digits and capitals line up.
    int ink_left = line.width;
    for (int x = 0; x < line.width && ink_left == line.width; ++x)
      for (int y = 0; y < line.height; ++y)
        if (line.at(x, y) != 0) {
          ink_left = x;
          break;
        }
    const int cell_x = (n % cells_per_row) * cell, cell_y = (n / cells_per_row) * cell;
    const int left = clamp_int((cell - ink.width) / 2, 1, ink_right + 1 - ink.width);
    const int dx = cell_x + left - ink_left, dy = cell_y + baseline - mask_baseline;

    // A soft grey shadow to the lower right first, then the glyph: white at the top fading to
    // mid grey at the bottom, edges in between grey levels from the smooth coverage.
    for (int pass = 0; pass < 2; ++pass)
      for (int y = 0; y < line.height; ++y)
        for (int x = 0; x < line.width; ++x) {
          const int cover = line.at(x, y);
          if (cover == 0) continue;
          const int sx = dx + x + (pass == 0 ? 1 : 0), sy = dy + y + (pass == 0 ? 1 : 0);
          if (sx < cell_x + 1 || sx > cell_x + ink_right || sy < cell_y || sy > cell_y + cell - 1) continue;
          std::uint8_t& out = sheet.at(sx, sy);
          if (pass == 0) {
            out = static_cast<std::uint8_t>(cover >= 128 ? 3 : 2);
            continue;
          }
          const int top_light = 15 - clamp_int((sy - cell_y - 2) * 7 / 11, 0, 7);  // 15 .. 8
          const int level = (cover * top_light + 127) / 255;
          if (level > out) out = static_cast<std::uint8_t>(level);
        }
  }
  return sheet;
}

}  // namespace

void add_chooser_pictures(AssetFiles& out) {
  out.push_back({"chooser_backdrop.bmp", encode_bmp(chooser_backdrop(), 4, backdrop_palette)});
  const auto greys = grey_palette();
  out.push_back({"small_font_sheet.bmp", encode_bmp(small_font_sheet(), 4, greys)});
}
