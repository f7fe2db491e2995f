// The content properties that the drawing relies on: key colours, exact colours, empty cells,
// where the pieces that the effects cut out lie.
#include "assets/catalogue.h"
#include "picture_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

namespace {

using namespace assets_test;

constexpr Colour black{0, 0, 0}, white{255, 255, 255};

Picture load(const char* name) {
  std::string error;
  auto picture = read_bmp(assets::asset_bytes(name), error);
  if (!picture) ADD_FAILURE() << name << ": " << error;
  return picture ? *picture : Picture{};
}

std::set<std::tuple<int, int, int>> colours_of(const Picture& p) {
  std::set<std::tuple<int, int, int>> out;
  for (const Colour c : p.pixels) out.insert({c.r, c.g, c.b});
  return out;
}

// Pictures made of exactly the colours named, each of them used.
struct ExactColours {
  const char* name;
  std::set<std::tuple<int, int, int>> colours;
};

class PictureColours : public testing::TestWithParam<ExactColours> {};

TEST_P(PictureColours, UseExactlyTheNamedColours) { EXPECT_EQ(colours_of(load(GetParam().name)), GetParam().colours); }

INSTANTIATE_TEST_SUITE_P(Content, PictureColours,
                         testing::Values(ExactColours{"flash_overlay", {{0, 0, 0}, {255, 255, 255}}},
                                         ExactColours{"boot_image_a", {{0, 132, 0}, {231, 231, 231}}},
                                         ExactColours{"boot_image_b", {{0, 132, 0}, {231, 231, 231}}},
                                         ExactColours{"boot_image_c", {{0, 0, 0}, {255, 255, 255}}},
                                         ExactColours{"boot_image_d", {{0, 0, 0}, {255, 255, 255}}},
                                         ExactColours{"pulse_title", {{0, 0, 0}, {231, 0, 0}}},
                                         ExactColours{"band_frame", {{0, 0, 0}, {192, 192, 192}, {255, 0, 255}}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChooserBackdrop, HasNoPureBlackOrWhite) {
  const Picture p = load("chooser_backdrop");
  for (const Colour c : p.pixels) {
    ASSERT_NE(c, black);
    ASSERT_NE(c, white);
  }
}

TEST(SmallFontSheet, GreyGlyphsInSixteenPixelCellsWithEmptyBlankAndColon) {
  const Picture p = load("small_font_sheet");
  auto cell_empty = [&p](int code) {
    const int n = code - 32, x0 = (n % 10) * 16, y0 = (n / 10) * 16;
    for (int y = y0; y < y0 + 16; ++y)
      for (int x = x0; x < std::min(x0 + 16, p.width); ++x)
        if (p.at(x, y) != black) return false;
    return true;
  };
  EXPECT_TRUE(cell_empty(' '));
  EXPECT_TRUE(cell_empty(':'));
  // Every other character of the chooser's five lines has a drawing in its cell.
  for (char c : std::string("VELMORANTE240-F1FULLSCREENF2WINDOWEDPELNOX")) EXPECT_FALSE(cell_empty(c)) << c;
  bool has_white = false;
  for (const Colour c : p.pixels) {
    ASSERT_TRUE(c.r == c.g && c.g == c.b) << "not a grey level";
    has_white = has_white || c == white;
  }
  EXPECT_TRUE(has_white);
  EXPECT_EQ(p.at(0, 0), black);
}

TEST(ScrollerCaps, AreNearBlackMasksCurvingInwardAndMirrored) {
  const Picture left = load("scroller_cap_left"), right = load("scroller_cap_right");
  auto dark = [](Colour c) { return c.r >= 1 && c.r <= 13 && c.g == 0 && c.b == 0; };
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const Colour c = left.at(x, y);
      ASSERT_TRUE(c == black || dark(c)) << x << "," << y;
      ASSERT_EQ(right.at(63 - x, y), c) << x << "," << y;
    }
  for (int x = 0; x < 64; ++x) {
    EXPECT_TRUE(dark(left.at(x, 0))) << "top row, x " << x;
    EXPECT_TRUE(dark(left.at(x, 63))) << "bottom row, x " << x;
  }
  for (int y : {31, 32}) {
    EXPECT_TRUE(dark(left.at(0, y)));
    EXPECT_EQ(left.at(1, y), black);
  }
  // Concave: the dark part never widens towards the middle rows.
  auto width = [&left](int y) {
    int w = 0;
    while (w < 64 && left.at(w, y) != black) ++w;
    return w;
  };
  for (int y = 1; y < 32; ++y) EXPECT_LE(width(y), width(y - 1)) << y;
}

TEST(BigFontStrip, CellsHoldTheirGlyphsAndTheBlankCellsAreBlank) {
  const Picture p = load("big_font_strip");
  // Columns of cell k (x relative to the cell) that hold anything but black.
  auto inked_columns = [&p](int k) {
    std::set<int> columns;
    for (int y = 2; y < 59; ++y)
      for (int x = 0; x < 53; ++x)
        if (p.at(53 * k + x, y) != black) columns.insert(x);
    return columns;
  };
  for (int k = 0; k <= 45; ++k) {
    if (k == 36) continue;
    const auto columns = inked_columns(k);
    EXPECT_FALSE(columns.empty()) << "cell " << k;
  }
  EXPECT_EQ(inked_columns(36), (std::set<int>{0, 1})) << "the sliver of the 9";
  EXPECT_EQ(inked_columns(46), (std::set<int>{0})) << "the sliver of the hyphen";
  for (int k = 47; k <= 54; ++k) EXPECT_TRUE(inked_columns(k).empty()) << "cell " << k;
  // Every other glyph keeps inside its own cell, so no cell shows a piece of its neighbour.
  for (int k = 0; k <= 54; ++k) {
    if (k == 35 || k == 45) continue;
    const auto columns = inked_columns(k);
    if (k != 36 && k != 46 && !columns.empty()) {
      EXPECT_GT(*columns.begin(), 0) << "cell " << k;
      EXPECT_LT(*columns.rbegin(), 52) << "cell " << k;
    }
  }
  // Yellow above, grey below.
  bool yellow = false, grey = false;
  for (const Colour c : p.pixels) {
    yellow = yellow || (c.r > 200 && c.g > 150 && c.b < 100);
    grey = grey || (c.r > 150 && std::abs(c.r - c.g) < 12 && std::abs(c.g - c.b) < 20);
  }
  EXPECT_TRUE(yellow);
  EXPECT_TRUE(grey);
}

TEST(SpinnerStrip, EveryFrameIsOneWholeGlobeOnBlackThatTurns) {
  const Picture p = load("spinner_strip");
  int disc = -1;
  for (int f = 0; f < 256; ++f) {
    int lit = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) lit += p.at(64 * f + x, y) != black;
    // The same disc every frame: no black hole inside the globe, nothing outside it.
    if (disc < 0) disc = lit;
    ASSERT_EQ(lit, disc) << "frame " << f;
    EXPECT_EQ(p.at(64 * f, 0), black);
    EXPECT_EQ(p.at(64 * f + 63, 63), black);
  }
  EXPECT_GT(disc, 2800);
  // Neighbouring frames differ a little, including the step from the last frame to the first.
  for (int f = 0; f < 256; ++f) {
    const int g = (f + 1) % 256;
    int changed = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) changed += p.at(64 * f + x, y) != p.at(64 * g + x, y);
    EXPECT_GT(changed, 0) << f;
    EXPECT_LT(changed, disc / 8) << f;
  }
}

TEST(MenuBackdrop, IsMostlyBlackWithTheTitleEchoedOneRowHigher) {
  const Picture backdrop = load("menu_backdrop"), title = load("pulse_title");
  std::size_t black_pixels = 0;
  for (const Colour c : backdrop.pixels) black_pixels += c == black;
  EXPECT_GT(black_pixels, backdrop.pixels.size() * 8 / 10);

  const Colour red{231, 0, 0};
  std::set<std::tuple<int, int, int>> echo;
  for (int y = 0; y + 1 < title.height; ++y)
    for (int x = 0; x < title.width; ++x)
      if (title.at(x, y + 1) == red) {
        const Colour c = backdrop.at(x, y);
        echo.insert({c.r, c.g, c.b});
      }
  ASSERT_EQ(echo.size(), 1u) << "one dim red under every title pixel";
  const auto [r, g, b] = *echo.begin();
  EXPECT_GT(r, 40);
  EXPECT_LT(r, 160);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(b, 0);
}

TEST(MenuLogo, IsStoredAtDoubleSizeAndColoured) {
  const Picture p = load("menu_logo");
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) ASSERT_EQ(p.at(x, y), p.at(x & ~1, y & ~1)) << x << "," << y;
  EXPECT_GT(colours_of(p).size(), 40u);
  // The black ground (transparent in the strips) frames the artwork.
  for (int x = 0; x < p.width; ++x) EXPECT_EQ(p.at(x, 0), black);
}

TEST(BandTexture, RowsComeInUniformPairsEndingInBlack) {
  const Picture p = load("band_texture");
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) ASSERT_EQ(p.at(x, y), p.at(0, y & ~1)) << x << "," << y;
  EXPECT_EQ(p.at(0, p.height - 1), black);
  EXPECT_GT(colours_of(p).size(), 20u);
}

TEST(BandFrame, ShowsTheGradientOnlyInsideLettersAndHasAGreyOutline) {
  const Picture p = load("band_frame");
  const Colour magenta{255, 0, 255};
  // Magenta never touches black directly: every letter inside is ringed in grey.
  for (int y = 1; y + 1 < p.height; ++y)
    for (int x = 1; x + 1 < p.width; ++x) {
      if (p.at(x, y) != magenta) continue;
      for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
        ASSERT_NE(p.at(x + dx, y + dy), black) << x << "," << y;
    }
  // Magenta never reaches the band's edges, where the grey rules run.
  for (int x = 0; x < p.width; ++x) {
    EXPECT_NE(p.at(x, 0), magenta);
    EXPECT_NE(p.at(x, p.height - 1), magenta);
  }
}

}  // namespace
