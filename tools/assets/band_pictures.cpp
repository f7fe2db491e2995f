// The scrolling band: the gradient that rolls upward, and the frame picture whose outlined
// letters are magenta inside, the only places where the gradient shows.
#include "asset_file.h"
#include "bmp_file.h"
#include "lettering.h"

#include <array>
#include <string_view>
#include <vector>

namespace {

constexpr int band_w = 640;

// --- band_texture: 29 colours, two rows each ---------------------------------------------------

// Dark blue into black, a grey ramp, pink and violet into blue and back to black; the last
// pair is black, so the rows that no copy covers in a frame stay black.
constexpr std::array<Rgb, 29> band_colours = {{
    {0, 0, 96},      {0, 0, 64},      {0, 0, 32},      {0, 0, 0},       {34, 34, 34},    {68, 68, 68},
    {102, 102, 102}, {136, 136, 136}, {170, 170, 170}, {204, 204, 204}, {238, 238, 238}, {255, 204, 228},
    {255, 164, 212}, {255, 124, 196}, {240, 98, 204},  {216, 82, 218},  {184, 66, 226},  {152, 58, 234},
    {122, 58, 242},  {96, 66, 248},   {72, 74, 255},   {56, 58, 232},   {42, 42, 200},   {28, 28, 160},
    {18, 18, 120},   {10, 10, 80},    {4, 4, 44},      {0, 0, 16},      {0, 0, 0},
}};

RgbPicture band_texture() {
  RgbPicture picture(band_w, 58);
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < band_w; ++x) picture.at(x, y) = band_colours[static_cast<std::size_t>(y / 2)];
  return picture;
}

// --- band_frame --------------------------------------------------------------------------------

constexpr Rgb magenta{255, 0, 255};
constexpr Rgb grey{192, 192, 192};
constexpr int frame_h = 63;
constexpr std::string_view band_text = "FRESH & PACKED";
constexpr int outline = 3;  // grey ring around each letter, in pixels

RgbPicture band_frame() {
  RgbPicture picture(band_w, frame_h);
  // As large as the band's height allows, narrowed until it leaves a margin at both ends.
  TextStyle style{Face::sans_bold, 62, 1000, 6, true};
  Mask text = trim(set_line(band_text, style));
  while (text.width > band_w - 48) {
    style.width_permille -= 10;
    text = trim(set_line(band_text, style));
  }
  const int left = (band_w - text.width) / 2, top = (frame_h - text.height) / 2;

  std::vector<bool> inside(static_cast<std::size_t>(band_w * frame_h), false);
  auto at = [](int x, int y) { return static_cast<std::size_t>(y * band_w + x); };
  for (int y = 0; y < text.height; ++y)
    for (int x = 0; x < text.width; ++x)
      if (text.at(x, y) >= 128) inside[at(left + x, top + y)] = true;

  for (int y = 0; y < frame_h; ++y)
    for (int x = 0; x < band_w; ++x) {
      if (inside[at(x, y)]) {
        picture.at(x, y) = magenta;
        continue;
      }
      bool near = false;
      for (int dy = -outline; dy <= outline && !near; ++dy)
        for (int dx = -outline; dx <= outline && !near; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (dx * dx + dy * dy > outline * outline + 1) continue;  // a round ring, not a square one
          near = nx >= 0 && ny >= 0 && nx < band_w && ny < frame_h && inside[at(nx, ny)];
        }
      // Grey rules along the top and bottom edge frame the band.
      if (near || y == 0 || y == frame_h - 1) picture.at(x, y) = grey;
    }
  return picture;
}

}  // namespace

void add_band_pictures(AssetFiles& out) {
  out.push_back({"band_texture.bmp", encode_bmp(band_texture())});
  out.push_back({"band_frame.bmp", encode_bmp(band_frame())});
}
