// The spinning globe: 256 frames of one full turn, a grey sea and brown land lit from the upper
// left, in 16 colours with ordered dithering as the era's artists did it. The program's icon is
// the same globe, small.
#include "asset_file.h"
#include "bmp_file.h"
#include "det_math.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace {

constexpr int frame_size = 64, frames = 256;

// 0 is the black ground (the frames' transparent key); no globe pixel uses it.
constexpr int sea = 1, land = 7, ice = 13, glint = 15, shades = 6;
constexpr std::array<Rgb, 16> palette = {{
    {0, 0, 0},
    {22, 26, 38},
    {44, 50, 66},
    {70, 78, 98},
    {102, 110, 132},
    {140, 148, 170},
    {184, 190, 208},
    {40, 22, 10},
    {72, 42, 18},
    {108, 66, 30},
    {146, 94, 44},
    {182, 128, 64},
    {214, 166, 98},
    {150, 156, 170},
    {222, 226, 236},
    {250, 250, 255},
}};

constexpr std::array<std::array<int, 4>, 4> bayer = {{{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}}};

struct Vec {
  double x, y, z;
};

double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vec unit(Vec v) {
  const double n = std::sqrt(dot(v, v));
  return {v.x / n, v.y / n, v.z / n};
}

// Value noise on an integer lattice: a hashed value at every corner, blended smoothly.
double lattice(int x, int y, int z) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 0x8da6b343u ^ static_cast<std::uint32_t>(y) * 0xd8163841u ^
                    static_cast<std::uint32_t>(z) * 0xcb1ab31fu;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return static_cast<double>(h & 0xffff) / 65535.0;
}

double value_noise(Vec p) {
  const double fx = std::floor(p.x), fy = std::floor(p.y), fz = std::floor(p.z);
  const int ix = static_cast<int>(fx), iy = static_cast<int>(fy), iz = static_cast<int>(fz);
  auto smooth = [](double t) { return t * t * (3.0 - 2.0 * t); };
  const double tx = smooth(p.x - fx), ty = smooth(p.y - fy), tz = smooth(p.z - fz);
  auto lerp = [](double a, double b, double t) { return a + (b - a) * t; };
  double plane[2];
  for (int dz = 0; dz < 2; ++dz) {
    const double a = lerp(lattice(ix, iy, iz + dz), lattice(ix + 1, iy, iz + dz), tx);
    const double b = lerp(lattice(ix, iy + 1, iz + dz), lattice(ix + 1, iy + 1, iz + dz), tx);
    plane[dz] = lerp(a, b, ty);
  }
  return lerp(plane[0], plane[1], tz);
}

// Continents: four octaves of noise over the sphere, so the land wraps round without a seam.
bool is_land(Vec p) {
  double sum = 0, amplitude = 0.5, scale = 1.3;
  for (int octave = 0; octave < 4; ++octave) {
    sum += amplitude * value_noise({p.x * scale + 11.0, p.y * scale + 3.0, p.z * scale + 7.0});
    amplitude *= 0.5;
    scale *= 2.1;
  }
  return sum > 0.47;
}

// Draws the globe turned by `turn` (a fraction of a full turn) into a square of `size` pixels
// with its top-left at (left, 0); returns nothing for pixels off the disc (they stay index 0).
void draw_globe(IndexedPicture& picture, int left, int size, double turn) {
  const double radius = size / 2.0 - 1.0;
  const double centre = size / 2.0;
  const Vec light = unit({-0.66, -0.52, 0.54});
  const Vec half = unit({light.x, light.y, light.z + 1.0});  // halfway to the viewer, for the glint
  const double tilt = 0.36;                                  // the axis leans towards the viewer
  const double ct = det_cos(tilt), st = det_sin(tilt);
  const double angle = 2.0 * det_pi * turn;
  const double ca = det_cos(angle), sa = det_sin(angle);

  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const double nx = (x + 0.5 - centre) / radius, ny = (y + 0.5 - centre) / radius;
      const double d2 = nx * nx + ny * ny;
      if (d2 > 1.0) continue;
      const Vec n{nx, ny, std::sqrt(1.0 - d2)};

      // Into the globe's own frame: undo the tilt, then the turn about its axis.
      const Vec tilted{n.x, n.y * ct - n.z * st, n.y * st + n.z * ct};
      const Vec p{tilted.x * ca + tilted.z * sa, tilted.y, -tilted.x * sa + tilted.z * ca};

      const double lambert = std::max(0.0, dot(n, light));
      const double brightness = 0.1 + 0.9 * lambert;
      const int dither = bayer[static_cast<std::size_t>(y & 3)][static_cast<std::size_t>(x & 3)];
      const int level = clamp_int(static_cast<int>(brightness * shades + (dither + 0.5) / 16.0 - 0.5), 0, shades - 1);

      int index;
      if (std::abs(p.y) > 0.9) {
        index = ice + (level >= 3 ? 1 : 0);
      } else if (is_land(p)) {
        index = land + level;
      } else {
        double glint_power = std::max(0.0, dot(n, half));
        for (int i = 0; i < 6; ++i) glint_power *= glint_power;  // to the 64th power
        index = glint_power > 0.7 ? glint : sea + level;
      }
      picture.at(left + x, y) = static_cast<std::uint8_t>(index);
    }
}

}  // namespace

void add_globe_pictures(AssetFiles& out) {
  IndexedPicture strip(frame_size * frames, frame_size);
  for (int f = 0; f < frames; ++f) draw_globe(strip, f * frame_size, frame_size, static_cast<double>(f) / frames);
  out.push_back({"spinner_strip.bmp", encode_bmp(strip, 4, palette)});

  IndexedPicture icon(32, 32);
  draw_globe(icon, 0, 32, 0.3);
  std::array<bool, 32 * 32> transparent{};
  for (std::size_t i = 0; i < transparent.size(); ++i) transparent[i] = icon.pixels[i] == 0;
  out.push_back({"app_icon.ico", encode_icon(icon, palette, transparent)});
}
