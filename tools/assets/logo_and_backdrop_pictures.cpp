// The menu's pictures: the logo that the distorter ripples (drawn at half size and stored
// doubled, so every pair of rows is one artwork row), the starry backdrop with the title's dim
// red echo, and the pulsing title itself.
#include "asset_file.h"
#include "bmp_file.h"
#include "colour_ramp.h"
#include "det_math.h"
#include "lettering.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace {

// --- pulse_title -------------------------------------------------------------------------------

constexpr int title_w = 311, title_h = 23;
constexpr Rgb title_red{231, 0, 0};
constexpr std::string_view title_text = "PELNOX MENU DISK 24";

// Index 1 = red lettering, 0 = black ground; two colours and nothing else.
IndexedPicture pulse_title() {
  IndexedPicture picture(title_w, title_h);
  const TextStyle style{Face::sans_bold, 21, 1000, 2, false};
  const Mask text = trim(set_line(title_text, style));
  const int left = 8, top = (title_h - text.height) / 2;
  for (int y = 0; y < text.height; ++y)
    for (int x = 0; x < text.width; ++x)
      if (text.at(x, y) != 0 && left + x < title_w) picture.at(left + x, top + y) = 1;
  return picture;
}

// --- menu_backdrop -----------------------------------------------------------------------------

constexpr int backdrop_w = 640, backdrop_h = 230;
constexpr int echo = 1, star = 2, bar = 8;  // palette sections
constexpr std::array<Rgb, 16> backdrop_palette = {{
    {0, 0, 0},
    {92, 0, 0},  // the title's echo
    {40, 40, 64},
    {72, 72, 104},
    {120, 120, 160},
    {200, 200, 232},  // stars, faint to bright
    {0, 0, 0},
    {0, 0, 0},
    {0, 8, 40},
    {0, 24, 88},
    {16, 56, 152},
    {60, 120, 216},
    {150, 200, 250},  // a thin raster bar
    {0, 0, 0},
    {0, 0, 0},
    {0, 0, 0},
}};

IndexedPicture menu_backdrop(const IndexedPicture& title) {
  IndexedPicture picture(backdrop_w, backdrop_h);

  // A sparse field of stars, fewer bright ones than faint ones.
  std::uint32_t seed = 0x7e11a0b5u;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int n = 0; n < 260; ++n) {
    const int x = static_cast<int>(next() % backdrop_w), y = static_cast<int>(next() % backdrop_h);
    const int r = static_cast<int>(next() % 100);
    const int level = r < 55 ? 0 : r < 82 ? 1 : r < 95 ? 2 : 3;
    picture.at(x, y) = static_cast<std::uint8_t>(star + level);
    if (level == 3) {  // the brightest get a small cross
      if (x > 0) picture.at(x - 1, y) = star + 1;
      if (x + 1 < backdrop_w) picture.at(x + 1, y) = star + 1;
      if (y > 0) picture.at(x, y - 1) = star + 1;
      if (y + 1 < backdrop_h) picture.at(x, y + 1) = star + 1;
    }
  }

  // Two thin raster bars frame the logo's rows; they are 9 rows each, bright in the middle.
  for (int top : {32, 204}) {
    for (int i = 0; i < 9; ++i) {
      const int level = 4 - (i < 4 ? 4 - i : i - 4);
      for (int x = 0; x < backdrop_w; ++x) picture.at(x, top + i) = static_cast<std::uint8_t>(bar + level);
    }
  }

  // The title's dim echo, one row higher than the title is drawn, over the stars.
  for (int y = 0; y + 1 < title.height; ++y)
    for (int x = 0; x < title.width; ++x)
      if (title.at(x, y + 1) != 0) picture.at(x, y) = echo;
  return picture;
}

// --- menu_logo -------------------------------------------------------------------------------------

constexpr int logo_w = 356, logo_h = 135;
constexpr int art_w = logo_w / 2, art_h = (logo_h + 1) / 2;  // 178 x 68 artwork pixels
constexpr int bands = 48;                                    // rows of the fill gradient
constexpr int fill = 1;                                      // 3 shades (lit, plain, dark) a band
constexpr int outline = fill + 3 * bands, shadow = outline + 1, sub_fill = shadow + 1;

// Sunset chrome: pale sky to deep blue, a white horizon, magenta into orange and gold.
Rgb sunset(double t) {
  static constexpr ColourStop stops[] = {
      {0.00, 210, 240, 255}, {0.30, 60, 120, 250}, {0.50, 20, 30, 150},   {0.52, 255, 255, 255},
      {0.56, 230, 60, 190},  {0.80, 255, 140, 40}, {1.00, 255, 235, 110},
  };
  return colour_ramp(stops, t);
}

std::array<Rgb, 256> logo_palette() {
  std::array<Rgb, 256> palette{};
  for (int band = 0; band < bands; ++band) {
    const Rgb c = sunset(static_cast<double>(band) / (bands - 1));
    auto scale = [](std::uint8_t v, int permille) {
      return static_cast<std::uint8_t>(clamp_int(v * permille / 1000, 1, 255));
    };
    auto lift = [](std::uint8_t v) { return static_cast<std::uint8_t>(v + (255 - v) / 2); };
    const auto at = static_cast<std::size_t>(fill + 3 * band);
    palette[at] = {lift(c.r), lift(c.g), lift(c.b)};
    palette[at + 1] = {scale(c.r, 1000), scale(c.g, 1000), scale(c.b, 1000)};
    palette[at + 2] = {scale(c.r, 600), scale(c.g, 600), scale(c.b, 600)};
  }
  palette[outline] = {10, 14, 60};
  palette[shadow] = {36, 6, 48};
  for (int i = 0; i < 4; ++i) {
    const auto v = static_cast<std::uint8_t>(150 + 30 * i);
    palette[static_cast<std::size_t>(sub_fill + i)] = {v, v, static_cast<std::uint8_t>(v < 235 ? v + 20 : 255)};
  }
  return palette;
}

IndexedPicture menu_logo() {
  // The name in tall, narrow letters, and a line beneath in small lettering.
  const TextStyle name_style{Face::sans_bold, 60, 640, 1, false};
  const TextStyle sub_style{Face::mono_bold, 12, 1000, 1, false};
  const Mask name = trim(set_line("PELNOX", name_style));
  const Mask sub = trim(set_line("COMPILATION  NO. 24", sub_style));

  Mask letters(art_w, art_h), small(art_w, art_h);
  const int name_left = (art_w - name.width) / 2, name_top = 3;
  stamp(letters, name, name_left, name_top);
  stamp(small, sub, (art_w - sub.width) / 2, name_top + name.height + 6);

  auto inked = [](const Mask& m, int x, int y) { return m.at(x, y) != 0; };
  IndexedPicture art(art_w, art_h);
  for (int y = 0; y < art_h; ++y)
    for (int x = 0; x < art_w; ++x) {
      const bool in = inked(letters, x, y);
      if (in) {
        const int band = clamp_int((y - name_top) * bands / name.height, 0, bands - 1);
        // Top-left edges catch the light, bottom-right edges fall into shade.
        int shade = 1;
        if (!inked(letters, x - 1, y) || !inked(letters, x, y - 1))
          shade = 0;
        else if (!inked(letters, x + 1, y) || !inked(letters, x, y + 1))
          shade = 2;
        art.at(x, y) = static_cast<std::uint8_t>(fill + 3 * band + shade);
        continue;
      }
      if (inked(small, x, y)) {
        const int row = clamp_int(y - (name_top + name.height + 6), 0, 3);
        art.at(x, y) = static_cast<std::uint8_t>(sub_fill + 3 - row * 3 / 4);
        continue;
      }
      bool edge = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) edge = edge || inked(letters, x + dx, y + dy);
      if (edge)
        art.at(x, y) = outline;
      else if (inked(letters, x - 2, y - 2) || inked(letters, x - 3, y - 3))
        art.at(x, y) = shadow;
    }

  // Stored at double size: each artwork pixel becomes a 2x2 block; the odd last row is the
  // top half of artwork row 67.
  IndexedPicture logo(logo_w, logo_h);
  for (int y = 0; y < logo_h; ++y)
    for (int x = 0; x < logo_w; ++x) logo.at(x, y) = art.at(x / 2, y / 2);
  return logo;
}

}  // namespace

void add_logo_and_backdrop_pictures(AssetFiles& out) {
  const std::array<Rgb, 2> title_palette = {Rgb{0, 0, 0}, title_red};
  const IndexedPicture title = pulse_title();
  out.push_back({"pulse_title.bmp", encode_bmp(title, 4, title_palette)});
  out.push_back({"menu_backdrop.bmp", encode_bmp(menu_backdrop(title), 4, backdrop_palette)});
  const auto palette = logo_palette();
  out.push_back({"menu_logo.bmp", encode_bmp(menu_logo(), 8, palette)});
}
