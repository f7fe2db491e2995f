// The bottom scroller's pictures: the strip of 55 big chrome glyph cells and the two dark caps
// that mask the glyphs at both ends of the row.
#include "asset_file.h"
#include "bmp_file.h"
#include "colour_ramp.h"
#include "det_math.h"
#include "lettering.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <tuple>
#include <utility>

namespace {

// --- big_font_strip --------------------------------------------------------------------------

constexpr int strip_w = 2944, strip_h = 64;
constexpr int cell_w = 53;  // cell k is the 53x57 rectangle at (53k, 2)
constexpr int baseline = 52;              // strip row of the glyphs' baseline
constexpr int widest = 49;                // ink width that leaves a black margin in every cell

// Cell order of the strip: letters, digits, then the marks; '\0' is a blank cell.
constexpr std::string_view cell_chars = std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\0!,.()?':-\0", 47);

// Chrome in the manner of the era: a pale yellow sky darkening to gold, a dark horizon just
// below the middle, and a grey ground brightening towards the foot of the letter.
Rgb chrome(double t)  // t: 0 at cap top, 1 at baseline
{
  static constexpr ColourStop stops[] = {
      {0.00, 255, 255, 214}, {0.20, 255, 236, 120}, {0.47, 226, 160, 16},  {0.50, 104, 60, 8},
      {0.53, 70, 70, 84},    {0.75, 150, 150, 166}, {1.00, 236, 236, 246},
  };
  return colour_ramp(stops, t);
}

// A glyph's coverage and where its top-left corner goes in the strip.
struct PlacedGlyph {
  Mask mask{1, 1};
  int dx = 0, dy = 0;  // strip position of the mask's top-left
};

// Ink columns of a mask: first and last.
std::pair<int, int> ink_columns(const Mask& m) {
  int left = m.width, right = -1;
  for (int x = 0; x < m.width; ++x)
    for (int y = 0; y < m.height; ++y)
      if (m.at(x, y) != 0) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  return {left, right};
}

PlacedGlyph place(char c, int cell, const TextStyle& base_style) {
  // The digit 9 is stretched so that its dark outline runs two pixels into the blank cell
  // after it, as the strip's cell layout describes; any other glyph is narrowed until it
  // fits its cell with a pixel of black on either side of its outline.
  const bool nine = c == '9';
  const int target = nine ? 50 : widest;
  TextStyle style = base_style;
  Mask line = set_line(std::string_view(&c, 1), style);
  auto [ink_left, ink_right] = ink_columns(line);
  if (nine || ink_right - ink_left + 1 > target) {
    style.width_permille = 1000 * target / (ink_right - ink_left + 1);
    for (;;) {
      line = set_line(std::string_view(&c, 1), style);
      std::tie(ink_left, ink_right) = ink_columns(line);
      if (ink_right - ink_left + 1 <= target) break;
      style.width_permille -= 5;
    }
  }
  const int width = ink_right - ink_left + 1;
  const int left = nine ? (cell + 1) * cell_w - width + 1  // ink ends on the next cell's column 0
                        : cell * cell_w + (cell_w - width + 1) / 2;
  return {line, left - ink_left, baseline - baseline_of(style)};
}

RgbPicture big_font_strip() {
  RgbPicture strip(strip_w, strip_h);
  const TextStyle style{Face::sans_bold, 66, 1000, 0, true};
  // Cap height from the letter H, so every glyph shares one chrome gradient.
  const Mask h = trim(set_line("H", style));
  const int cap_top = baseline - h.height;

  Mask cover(strip_w, strip_h);
  for (std::size_t k = 0; k < cell_chars.size(); ++k) {
    const char c = cell_chars[k];
    if (c == '\0') continue;
    if (c == '-') {
      // The hyphen is a long bar whose outline reaches one pixel into the blank cell after it.
      const int x0 = static_cast<int>(k) * cell_w + 8, x1 = static_cast<int>(k + 1) * cell_w - 1;
      for (int y = 26; y < 36; ++y)
        for (int x = x0; x <= x1; ++x) cover.ref(x, y) = 255;
      continue;
    }
    const PlacedGlyph g = place(c, static_cast<int>(k), style);
    stamp(cover, g.mask, g.dx, g.dy);
  }

  // Light from the upper left: compare the coverage two pixels up-left with two down-right.
  for (int y = 0; y < strip_h; ++y)
    for (int x = 0; x < strip_w; ++x) {
      const int a = cover.at(x, y);
      int ring = 0;  // coverage of the neighbourhood, for the dark outline
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) ring = std::max(ring, static_cast<int>(cover.at(x + dx, y + dy)));
      if (ring == 0) continue;
      const int slope =
          (cover.at(x + 2, y + 2) + cover.at(x + 1, y + 1)) - (cover.at(x - 2, y - 2) + cover.at(x - 1, y - 1));
      const double light = 0.92 + 0.55 * slope / 510.0;
      const Rgb base = chrome(static_cast<double>(y - cap_top) / (baseline - cap_top));
      const Rgb outline{26, 22, 40};
      auto channel = [&](int lit, int edge) {
        const int shaded = clamp_int(round_int(lit * light), 0, 255);
        return static_cast<std::uint8_t>((shaded * a + edge * (255 - a) * ring / 255) / 255);
      };
      strip.at(x, y) = {channel(base.r, outline.r), channel(base.g, outline.g), channel(base.b, outline.b)};
    }
  return strip;
}

// --- scroller caps ---------------------------------------------------------------------------

constexpr int cap_size = 64;

// Left cap: dark where x lies left of a circular arc that touches column 0 at the middle rows
// and opens to the full width at the top and bottom rows. The dark is near-black red, brighter
// along the arc as a faint rim; pure black elsewhere is the transparent key.
RgbPicture scroller_cap(bool mirrored) {
  RgbPicture cap(cap_size, cap_size);
  constexpr double middle = (cap_size - 1) / 2.0;
  for (int y = 0; y < cap_size; ++y) {
    const double u = std::abs(y - middle) / middle;  // 0 at the middle rows, 1 at top and bottom
    const double edge = 1.0 + (cap_size - 1) * (1.0 - std::sqrt(1.0 - u * u));
    for (int x = 0; x < cap_size; ++x) {
      if (x + 0.5 >= edge) continue;   // by the pixel's centre: the middle rows keep column 0 only
      const double inward = edge - x;  // distance from the arc into the dark part
      const int red = clamp_int(13 - static_cast<int>(inward * 1.5), 2, 13);
      cap.at(mirrored ? cap_size - 1 - x : x, y) = {static_cast<std::uint8_t>(red), 0, 0};
    }
  }
  return cap;
}

}  // namespace

void add_scroller_pictures(AssetFiles& out) {
  out.push_back({"big_font_strip.bmp", encode_bmp(big_font_strip())});
  out.push_back({"scroller_cap_left.bmp", encode_bmp(scroller_cap(false))});
  out.push_back({"scroller_cap_right.bmp", encode_bmp(scroller_cap(true))});
}
