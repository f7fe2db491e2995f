// The CPU compositor: blits in each blend, quad opacity, clipping at every edge, rescaling.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "present/row_blends.h"
#include "present/surface.h"

using present::Blend;
using present::Surface;

namespace {

constexpr std::uint32_t bg = 0x00102030;
constexpr std::uint32_t drawn = 0xFFC08040;  // alpha FF: drawn in keyed mode
constexpr std::uint32_t keyed = 0x00000000;  // alpha 0: the key colour

// A 2x2 source: drawn pixels on the diagonal, key colour elsewhere.
Surface diagonal() {
  Surface s(2, 2, keyed);
  s.at(0, 0) = drawn;
  s.at(1, 1) = drawn;
  return s;
}

TEST(Compositor, BlitModes) {
  struct Case {
    const char* name;
    Blend blend;
    std::uint32_t expect_off_diagonal;
  };
  for (const Case c :
       {Case{"opaque draws key pixels", Blend::opaque, keyed}, Case{"keyed skips key pixels", Blend::keyed, bg}}) {
    SCOPED_TRACE(c.name);
    Surface dst(4, 4, bg);
    blit(dst, diagonal(), 1, 1, c.blend);
    EXPECT_EQ(dst.at(1, 1), drawn);
    EXPECT_EQ(dst.at(2, 2), drawn);
    EXPECT_EQ(dst.at(2, 1), c.expect_off_diagonal);
    EXPECT_EQ(dst.at(1, 2), c.expect_off_diagonal);
    EXPECT_EQ(dst.at(0, 0), bg);
    EXPECT_EQ(dst.at(3, 3), bg);
  }
}

TEST(Compositor, ClipsAtEveryEdge) {
  // A 3x3 source of distinct pixels placed around a 4x4 target; each case names which source
  // pixel must land at which target pixel, and how many target pixels change.
  Surface src(3, 3);
  for (std::int32_t y = 0; y < 3; ++y)
    for (std::int32_t x = 0; x < 3; ++x) src.at(x, y) = 0xFF000000u | static_cast<std::uint32_t>(y * 3 + x + 1);
  struct Case {
    const char* name;
    std::int32_t x, y;
    std::int32_t changed;
    std::int32_t tx, ty, sx, sy;  // one pixel to check
  };
  const Case cases[] = {
      {"left", -2, 0, 3, 0, 0, 2, 0},
      {"right", 3, 1, 3, 3, 1, 0, 0},
      {"top", 1, -2, 3, 1, 0, 0, 2},
      {"bottom", 0, 3, 3, 0, 3, 0, 0},
      {"top-left corner", -2, -2, 1, 0, 0, 2, 2},
      {"bottom-right corner", 3, 3, 1, 3, 3, 0, 0},
      {"fully left", -3, 0, 0, 0, 0, 0, 0},
      {"fully below", 0, 4, 0, 0, 0, 0, 0},
      {"far away", -2147483647, 2147483647, 0, 0, 0, 0, 0},
  };
  for (const Blend blend : {Blend::opaque, Blend::keyed}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      Surface dst(4, 4, bg);
      blit(dst, src, c.x, c.y, blend);
      std::int32_t changed = 0;
      for (auto p : dst.pixels) changed += p != bg;
      EXPECT_EQ(changed, c.changed);
      if (c.changed) {
        EXPECT_EQ(dst.at(c.tx, c.ty), src.at(c.sx, c.sy));
      }
    }
  }
}

TEST(Compositor, AlphaBlendIsPinned) {
  // out = (src*a + dst*(255-a) + 127) / 255 per channel, key pixels untouched.
  struct Case {
    std::uint8_t alpha;
    std::uint32_t expect;
  };
  const std::uint32_t src_px = 0xFFFF8000, dst_px = 0x000040FF;
  const Case cases[] = {
      {0, dst_px},
      {255, 0xFFFF8000},
      {128, (((255u * 128 + 0 * 127 + 127) / 255) << 16) | (((128u * 128 + 64 * 127 + 127) / 255) << 8) |
                ((0u * 128 + 255 * 127 + 127) / 255)},
      {1, (((255u * 1 + 127) / 255) << 16) | (((128u + 64 * 254 + 127) / 255) << 8) | ((255u * 254 + 127) / 255)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.alpha));
    Surface src(2, 1, src_px);
    src.at(1, 0) = 0x00FFFFFF;  // key pixel
    Surface dst(2, 1, dst_px);
    blit_alpha(dst, src, 0, 0, c.alpha);
    EXPECT_EQ(dst.at(0, 0) & 0xFFFFFF, c.expect & 0xFFFFFF);
    EXPECT_EQ(dst.at(1, 0), dst_px);
  }
}

TEST(Compositor, AlphaOneHalfIsAboutHalfway) {
  Surface src(1, 1, 0xFFFFFFFF);
  Surface dst(1, 1, 0x00000000);
  blit_alpha(dst, src, 0, 0, 128);
  EXPECT_EQ(dst.at(0, 0) & 0xFFFFFF, 0x808080u);
}

// Each width the row blends are built in gives the exact division, on every alpha, on rows whose
// lengths fall on and off the vector and piece sizes, with drawn and key pixels mixed.
TEST(Compositor, EveryRowBlendWidthGivesTheExactResult) {
  std::vector<std::pair<std::string, present::RowBlends>> widths = {{"plain", present::plain_row_blends()}};
  if (const auto wide = present::wide_row_blends()) widths.emplace_back("wide", *wide);
  std::mt19937 random(20261218);
  for (const std::size_t n : {std::size_t{1}, std::size_t{7}, std::size_t{33}, std::size_t{512}, std::size_t{1029}}) {
    std::vector<std::uint32_t> in(n), out(n);
    for (std::size_t i = 0; i < n; ++i) {
      in[i] = random();
      if (i % 3 == 0) in[i] &= 0x00FFFFFFu;  // a key pixel
      out[i] = random();
    }
    for (int alpha = 0; alpha < 256; ++alpha) {
      std::vector<std::uint32_t> expect_alpha = out, expect_keyed = out;
      for (std::size_t i = 0; i < n; ++i) {
        if ((in[i] >> 24) == 0) continue;
        expect_keyed[i] = in[i];
        std::uint32_t mixed = out[i] & 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
          const std::uint32_t s = in[i] >> shift & 0xFF, d = out[i] >> shift & 0xFF;
          const auto a = static_cast<std::uint32_t>(alpha);
          mixed |= ((s * a + d * (255 - a) + 127) / 255) << shift;
        }
        expect_alpha[i] = mixed;
      }
      for (const auto& [name, blends] : widths) {
        SCOPED_TRACE(name + ", " + std::to_string(n) + " pixels, alpha " + std::to_string(alpha));
        std::vector<std::uint32_t> blended = out;
        blends.alpha(in.data(), blended.data(), n, static_cast<std::uint8_t>(alpha));
        ASSERT_EQ(blended, expect_alpha);
        if (alpha != 0) continue;
        std::vector<std::uint32_t> keyed_out = out;
        blends.keyed(in.data(), keyed_out.data(), n);
        ASSERT_EQ(keyed_out, expect_keyed);
      }
    }
  }
}

TEST(Compositor, FillRectClips) {
  Surface dst(4, 4, bg);
  fill_rect(dst, -1, 2, 3, 5, 0x1);
  std::int32_t changed = 0;
  for (auto p : dst.pixels) changed += p == 0x1;
  EXPECT_EQ(changed, 4);  // columns 0..1, rows 2..3
  EXPECT_EQ(dst.at(1, 3), 0x1u);
  EXPECT_EQ(dst.at(2, 2), bg);
}

TEST(Compositor, CutLeavesOutsideBlack) {
  Surface src(3, 2, 0xFF112233);
  const Surface piece = cut(src, 2, 1, 2, 2);
  EXPECT_EQ(piece.at(0, 0), 0xFF112233u);
  EXPECT_EQ(piece.at(1, 0), 0u);
  EXPECT_EQ(piece.at(0, 1), 0u);
}

TEST(Compositor, RescaleSmooth) {
  // Enlarging a 2x1 black/white strip to 4x1 with aligned centres: 0, 64, 191, 255.
  Surface strip(2, 1);
  strip.at(0, 0) = 0x000000;
  strip.at(1, 0) = 0xFFFFFF;
  const Surface wide = rescale_smooth(strip, 4, 1);
  const std::uint32_t expect[] = {0x000000, 0x404040, 0xBFBFBF, 0xFFFFFF};
  for (std::int32_t x = 0; x < 4; ++x) EXPECT_EQ(wide.at(x, 0), expect[x]) << x;

  // Shrinking averages areas: 4x1 of 0, 100, 200, 255 to 2x1 gives 50 and 228 (227.5 rounds up).
  Surface four(4, 1);
  const std::uint32_t levels[] = {0, 100, 200, 255};
  for (std::int32_t x = 0; x < 4; ++x) four.at(x, 0) = levels[x];
  const Surface half = rescale_smooth(four, 2, 1);
  EXPECT_EQ(half.at(0, 0), 50u);
  EXPECT_EQ(half.at(1, 0), 228u);

  // A flat picture stays flat at any size, in both directions.
  const Surface flat(53, 57, 0x00A0B0C0);
  for (const auto& scaled : {rescale_smooth(flat, 64, 64), rescale_smooth(flat, 20, 30)})
    for (auto p : scaled.pixels) ASSERT_EQ(p, 0x00A0B0C0u);
}

TEST(Compositor, RescaleNearest) {
  Surface strip(2, 1);
  strip.at(0, 0) = 1;
  strip.at(1, 0) = 2;
  const Surface wide = rescale_nearest(strip, 4, 1);
  EXPECT_EQ(wide.pixels, (std::vector<std::uint32_t>{1, 1, 2, 2}));
}

}  // namespace
