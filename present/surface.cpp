/*
 * Draws on and resizes surfaces of 32-bit pixels. The rectangle operations share one clipping
 * step, which yields matching start points in source and target plus a common size, and then walk
 * the overlap row by row. Keyed and translucent rows are handed to the routines that row_blends()
 * supplies. Smooth resizing works out its weights once per axis and applies them in a horizontal
 * and then a vertical pass, while nearest resizing computes a source position for each target
 * pixel.
 */
#include "surface.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "row_blends.h"

namespace present {
namespace {

// The part of a w x h source placed at (x, y) that lands inside dst.
struct Clip {
  std::int32_t dx0, dy0, sx0, sy0, w, h;
  bool empty() const { return w <= 0 || h <= 0; }
};

// Works per axis: a source 10 wide at x = -3 on a target 100 wide gives x0 = 0 and x1 = 7, hence
// dx0 = 0, sx0 = 3 and w = 7.
Clip clip(const Surface& dst, std::int32_t sw, std::int32_t sh, std::int32_t x, std::int32_t y) {
  // 64-bit so that positions near the int32 limits cannot overflow.
  const std::int64_t x0 = std::max<std::int64_t>(x, 0), y0 = std::max<std::int64_t>(y, 0);
  const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{x} + sw, dst.width);
  const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{y} + sh, dst.height);
  // No overlap, or a size of zero or less, becomes all zeros, so the row loops do not run and no
  // negative width is cast to size_t.
  if (x1 <= x0 || y1 <= y0) return {0, 0, 0, 0, 0, 0};
  return {static_cast<std::int32_t>(x0),     static_cast<std::int32_t>(y0),      static_cast<std::int32_t>(x0 - x),
          static_cast<std::int32_t>(y0 - y), static_cast<std::int32_t>(x1 - x0), static_cast<std::int32_t>(y1 - y0)};
}

}  // namespace

void fill(Surface& dst, std::uint32_t pixel) {
  // Clearing to black is every frame's first step: memset is the fastest way there.
  if (pixel == 0)
    std::memset(dst.pixels.data(), 0, dst.pixels.size() * sizeof(std::uint32_t));
  else
    std::fill(dst.pixels.begin(), dst.pixels.end(), pixel);
}

// The rectangle is clipped like a source picture without pixels, so sx0 and sy0 go unused.
void fill_rect(Surface& dst, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::uint32_t pixel) {
  const Clip c = clip(dst, w, h, x, y);
  for (std::int32_t row = 0; row < c.h; ++row) {
    std::uint32_t* out = dst.row(c.dy0 + row) + c.dx0;
    std::fill(out, out + c.w, pixel);
  }
}

// The source and target rows must not overlap: both memcpy and the __restrict pointers rely on it.
void blit(Surface& dst, const Surface& src, std::int32_t x, std::int32_t y, Blend blend) {
  const Clip c = clip(dst, src.width, src.height, x, y);
  const auto n = static_cast<std::size_t>(c.w);
  const KeyedRow keyed_row = row_blends().keyed;
  for (std::int32_t row = 0; row < c.h; ++row) {
    const std::uint32_t* __restrict in = src.row(c.sy0 + row) + c.sx0;
    std::uint32_t* __restrict out = dst.row(c.dy0 + row) + c.dx0;
    if (blend == Blend::opaque)
      std::memcpy(out, in, n * sizeof(std::uint32_t));
    else
      keyed_row(in, out, n);
  }
}

// The two ends of the range take shortcuts, so the blending row routine receives alphas from 1 to
// 254.
void blit_alpha(Surface& dst, const Surface& src, std::int32_t x, std::int32_t y, std::uint8_t alpha) {
  if (alpha == 0) return;
  if (alpha == 255) return blit(dst, src, x, y, Blend::keyed);
  const Clip c = clip(dst, src.width, src.height, x, y);
  const AlphaRow blend_row = row_blends().alpha;
  for (std::int32_t row = 0; row < c.h; ++row)
    blend_row(src.row(c.sy0 + row) + c.sx0, dst.row(c.dy0 + row) + c.dx0, static_cast<std::size_t>(c.w), alpha);
}

Surface cut(const Surface& src, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::uint32_t outside) {
  Surface out(w, h, outside);
  // Placing the source at (-x, -y) brings its pixel (x, y) to the corner of the result. With x =
  // -2 the copy starts at column 2, and the first two columns keep the outside value.
  const Clip c = clip(out, src.width, src.height, -x, -y);
  for (std::int32_t row = 0; row < c.h; ++row)
    std::memcpy(out.row(c.dy0 + row) + c.dx0, src.row(c.sy0 + row) + c.sx0,
                static_cast<std::size_t>(c.w) * sizeof(std::uint32_t));
  return out;
}

namespace {

// Contribution of source samples to one target sample along one axis.
struct Tap {
  std::int32_t first = 0;
  std::vector<double> weights;
};

// Weights for mapping n source samples onto m target samples.
std::vector<Tap> axis_taps(std::int32_t n, std::int32_t m) {
  std::vector<Tap> taps(static_cast<std::size_t>(m));
  const double scale = static_cast<double>(n) / m;
  for (std::int32_t i = 0; i < m; ++i) {
    Tap& t = taps[static_cast<std::size_t>(i)];
    if (m >= n) {
      // Enlarging: bilinear between the two nearest centres, clamped at the edges.
      const double centre = (i + 0.5) * scale - 0.5;
      const double lo = std::floor(centre);
      const double frac = centre - lo;
      const auto a = static_cast<std::int32_t>(std::clamp(lo, 0.0, n - 1.0));
      const auto b = static_cast<std::int32_t>(std::clamp(lo + 1, 0.0, n - 1.0));
      t.first = a;
      // At an edge both neighbours clamp to one sample, which takes the full weight. For 2 samples
      // onto 4 the centres are -0.25, 0.25, 0.75 and 1.25: the outer targets copy, and the second
      // mixes 0.75 with 0.25.
      if (a == b) {
        t.weights = {1.0};
      } else {
        t.weights = {1.0 - frac, frac};
      }
    } else {
      // Shrinking: the source span [i*scale, (i+1)*scale) averaged by coverage.
      const double start = i * scale, end = (i + 1) * scale;
      t.first = static_cast<std::int32_t>(std::floor(start));
      // The span's end is exclusive, so an end of exactly 3 stops at sample 2; the limit n - 1
      // also catches an end rounded slightly too high.
      const auto last = std::min(static_cast<std::int32_t>(std::ceil(end)) - 1, n - 1);
      for (std::int32_t s = t.first; s <= last; ++s) {
        // For 3 samples onto 2 the scale is 1.5: the first target covers sample 0 fully and sample
        // 1 by half, giving weights 2/3 and 1/3.
        const double cover = std::min<double>(end, s + 1) - std::max<double>(start, s);
        t.weights.push_back(cover / scale);
      }
    }
  }
  return taps;
}

}  // namespace

Surface rescale_smooth(const Surface& src, std::int32_t w, std::int32_t h) {
  const auto xt = axis_taps(src.width, w);
  const auto yt = axis_taps(src.height, h);
  // Horizontal pass into four double channels per pixel, then vertical with one final rounding.
  std::vector<double> row_pass(static_cast<std::size_t>(w) * static_cast<std::size_t>(src.height) * 4);
  for (std::int32_t y = 0; y < src.height; ++y)
    for (std::int32_t x = 0; x < w; ++x) {
      const Tap& t = xt[static_cast<std::size_t>(x)];
      double* acc =
          &row_pass[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4];
      for (std::size_t k = 0; k < t.weights.size(); ++k) {
        const std::uint32_t p = src.at(t.first + static_cast<std::int32_t>(k), y);
        // All four bytes, the top one included, are weighted alike and kept unrounded for the
        // vertical pass.
        for (int c = 0; c < 4; ++c) acc[c] += t.weights[k] * ((p >> (8 * c)) & 0xFF);
      }
    }
  Surface out(w, h);
  for (std::int32_t y = 0; y < h; ++y) {
    // Here t.first counts rows of row_pass, which is already w pixels wide but still src.height
    // rows high.
    const Tap& t = yt[static_cast<std::size_t>(y)];
    for (std::int32_t x = 0; x < w; ++x) {
      double acc[4] = {0, 0, 0, 0};
      for (std::size_t k = 0; k < t.weights.size(); ++k) {
        const double* in =
            &row_pass[(static_cast<std::size_t>(t.first + static_cast<std::int32_t>(k)) * static_cast<std::size_t>(w) +
                       static_cast<std::size_t>(x)) *
                      4];
        for (int c = 0; c < 4; ++c) acc[c] += t.weights[k] * in[c];
      }
      std::uint32_t p = 0;
      for (int c = 0; c < 4; ++c) {
        // The one rounding step: nearest, halves up, clamped against accumulated error.
        const auto v = static_cast<std::uint32_t>(std::clamp(std::floor(acc[c] + 0.5), 0.0, 255.0));
        p |= v << (8 * c);
      }
      out.at(x, y) = p;
    }
  }
  return out;
}

Surface rescale_nearest(const Surface& src, std::int32_t w, std::int32_t h) {
  Surface out(w, h);
  for (std::int32_t y = 0; y < h; ++y) {
    // Division rounds down, so 3 source rows onto 5 give 0, 0, 1, 1, 2. Since y < h the result
    // stays below src.height, and the 64-bit product cannot overflow.
    const auto sy = static_cast<std::int32_t>(static_cast<std::int64_t>(y) * src.height / h);
    for (std::int32_t x = 0; x < w; ++x) {
      const auto sx = static_cast<std::int32_t>(static_cast<std::int64_t>(x) * src.width / w);
      out.at(x, y) = src.at(sx, sy);
    }
  }
  return out;
}

}  // namespace present
