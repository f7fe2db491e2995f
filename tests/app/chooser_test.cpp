// The mode chooser's picture: glyphs cut from the font sheet, level bars that open onto the
// backdrop, and the five swaying lines, against a model built from the chooser's rules.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "app/chooser.h"
#include "app/program.h"
#include "assets/catalogue.h"
#include "present/bmp.h"
#include "present/headless_platform.h"

using present::HeadlessPlatform;
using present::Surface;

namespace {

constexpr std::uint32_t magenta = 0xFF00FF;

std::int32_t wrap32(std::int64_t v) {
  constexpr std::int64_t span = std::int64_t{1} << 32;
  v = ((v % span) + span) % span;
  return static_cast<std::int32_t>(v >= span / 2 ? v - span : v);
}

// The chooser's picture as its rules describe it.
struct ChooserModel {
  present::Picture sheet = picture("small_font_sheet");
  present::Picture backdrop = picture("chooser_backdrop");

  static present::Picture picture(const char* name) {
    auto decoded = present::decode_bmp(assets::asset_bytes(name));
    EXPECT_TRUE(decoded) << name;
    return decoded ? std::move(*decoded.value) : present::Picture{};
  }

  // Glyph n is the 16x16 cell n of the sheet in rows of ten; what lies beyond the sheet is the
  // black screen it was cut from.
  std::uint32_t glyph_pixel(std::int32_t n, std::int32_t gx, std::int32_t gy) const {
    const std::int32_t sx = 16 * (n % 10) + gx, sy = 16 * (n / 10) + gy;
    if (sx >= sheet.width || sy >= sheet.height) return 0;
    return sheet.pixels[static_cast<std::size_t>(sy * sheet.width + sx)];
  }

  // Where the k-th character (from 0) of a line at (x, y) goes when the running phase is `phase`.
  static std::pair<std::int32_t, std::int32_t> place(std::int32_t x, std::int32_t y, std::int64_t k,
                                                     std::int32_t phase) {
    const auto a = static_cast<float>(9.0 * std::sin(wrap32(4 * k + phase) / 44.0));
    const auto b = static_cast<float>(2.0 * std::sin(wrap32(4 * k - phase) / 44.0));
    return {static_cast<std::int32_t>(std::nearbyint(x + 16.0 * static_cast<double>(k + 1) + double{a})),
            static_cast<std::int32_t>(std::nearbyint(y + double{b} - 20.0))};
  }

  void draw_line(Surface& s, std::string_view text, std::int32_t x, std::int32_t y, std::int32_t& phase) const {
    for (std::size_t k = 0; k < text.size(); ++k) {
      const std::int32_t glyph = std::max(static_cast<unsigned char>(text[k]) - 32, 0);
      const auto [px, py] = place(x, y, static_cast<std::int64_t>(k), phase);
      for (std::int32_t gy = 0; glyph < 70 && gy < 16; ++gy)
        for (std::int32_t gx = 0; gx < 16; ++gx) {
          const std::uint32_t c = glyph_pixel(glyph, gx, gy);
          if (c != 0 && px + gx >= 0 && px + gx < s.width && py + gy >= 0 && py + gy < s.height)
            s.at(px + gx, py + gy) = c;
        }
      phase = wrap32(std::int64_t{phase} - 4);
    }
  }

  // Black, with the backdrop inside bars of level x 6.66 rows (to the nearest, ties to even).
  Surface bars(const std::array<std::int32_t, 3>& levels) const {
    Surface s(340, 120, 0);
    for (std::size_t c = 0; c < 3; ++c) {
      const double rows = std::nearbyint(levels[c] * 6.66);
      for (std::int32_t y = std::max(0, static_cast<std::int32_t>(120 - std::min(rows, 120.0))); y < 120; ++y)
        for (std::int32_t x = 122 + 34 * static_cast<std::int32_t>(c); x < 154 + 34 * static_cast<std::int32_t>(c); ++x)
          if (rows > 0) s.at(x, y) = backdrop.pixels[static_cast<std::size_t>(y * 340 + x)];
    }
    return s;
  }

  // Frame f (from 1) of the loop while every level is 0: 264 characters' worth of phase a frame.
  Surface frame(std::int64_t f) const {
    Surface s = bars({0, 0, 0});
    std::int32_t phase = wrap32(-264 * (f - 1));
    draw_line(s, "VELMORANTE 240", 40, 27, phase);
    draw_line(s, "-------------", 55, 41, phase);
    draw_line(s, "F1: FULLSCREEN", 55, 64, phase);
    draw_line(s, "F2: WINDOWED", 69, 86, phase);
    draw_line(s, "   PELNOX    ", 55, 115, phase);
    return s;
  }
};

std::int64_t differing_pixels(const Surface& a, const Surface& b) {
  std::int64_t n = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) n += (a.pixels[i] & 0xFFFFFF) != (b.pixels[i] & 0xFFFFFF);
  return n;
}

struct ChooserTest : ::testing::Test {
  HeadlessPlatform platform;
  present::Layer layer{platform};
  stage::Program program{layer, stage::State{}};
  ChooserModel model;

  void SetUp() override { app::open_chooser(program); }
  const Surface& screen() const { return layer.back_buffer(); }
};

TEST(ChooserModelCheck, PlacesByHand) {
  // Line 1 of the first frame: the phases cancel, so no sideways offset; the ripple is
  // 2 sin(8/44) = 0.36 for the second character.
  EXPECT_EQ(ChooserModel::place(40, 27, 0, 0), std::make_pair(56, 7));
  EXPECT_EQ(ChooserModel::place(40, 27, 1, -4), std::make_pair(72, 7));
  // Line 2 starts at phase -56: a = 9 sin(-56/44) = -8.60, b = 2 sin(56/44) = 1.91.
  EXPECT_EQ(ChooserModel::place(55, 41, 0, -56), std::make_pair(62, 23));
}

TEST_F(ChooserTest, SetUpCutsTheSheetIntoKeyedGlyphsAndLeavesTheScreenBlack) {
  EXPECT_EQ(differing_pixels(screen(), Surface(340, 120, 0)), 0);
  EXPECT_EQ(layer.sprite_width(app::font_sheet_sprite), 159);
  EXPECT_EQ(layer.sprite_height(app::font_sheet_sprite), 96);
  EXPECT_EQ(layer.sprite_width(app::chooser_backdrop_sprite), 340);
  for (std::int32_t n = 0; n < app::chooser_glyph_count; ++n) {
    SCOPED_TRACE(n);
    ASSERT_EQ(layer.sprite_width(n), 16);
    ASSERT_EQ(layer.sprite_height(n), 16);
    // Shown keyed on magenta: the cell's black stays magenta, everything else is the cell.
    layer.clear_screen(static_cast<present::Colour>(0xFF00FF));
    layer.show_sprite_keyed(n, 0, 0);
    std::int64_t wrong = 0;
    for (std::int32_t y = 0; y < 16; ++y)
      for (std::int32_t x = 0; x < 16; ++x) {
        const std::uint32_t cell = model.glyph_pixel(n, x, y);
        wrong += (screen().at(x, y) & 0xFFFFFF) != (cell == 0 ? magenta : cell);
      }
    EXPECT_EQ(wrong, 0);
  }
  EXPECT_EQ(layer.sprite_width(app::chooser_glyph_count), 0);
}

TEST_F(ChooserTest, BarsOpenOntoTheBackdropAndFollowEachFramesLevels) {
  // Run one after another: each frame's mask replaces the last one.
  const std::array<std::int32_t, 3> levels[] = {
      {0, 0, 0},      // silent: all black
      {1, 10, 18},    // 7, 67 and 120 (119.88) rows
      {2, -5, 1000},  // 13 rows; a negative level grows downwards, off the screen; a huge one is clipped
      {3, 0, 0},      // 20 rows (19.98); the other bars are gone
      {0, 0, 0},
  };
  for (const auto& l : levels) {
    SCOPED_TRACE(::testing::Message() << l[0] << " " << l[1] << " " << l[2]);
    layer.clear_screen(static_cast<present::Colour>(0x00FF00));  // whatever was there is covered
    app::draw_chooser_bars(program, l);
    EXPECT_EQ(differing_pixels(screen(), model.bars(l)), 0);
  }
  // The bars show real backdrop, which holds neither pure black nor pure white.
  const Surface some = model.bars({18, 18, 18});
  for (std::int32_t y = 0; y < 120; ++y) EXPECT_NE(some.at(130, y) & 0xFFFFFF, 0u);
  for (std::uint32_t px : model.backdrop.pixels) ASSERT_TRUE(px != 0 && px != 0xFFFFFF);
}

TEST(Chooser, LoopFramesShowTheSwayingLinesOverBlack) {
  HeadlessPlatform platform;
  ChooserModel model;
  std::map<std::int64_t, Surface> frames;
  platform.set_frame_observer([&](const std::string& phase, std::int64_t frame, const Surface& s) {
    if (phase == "chooser" && (frame <= 2 || frame == 30 || frame == 200)) frames.emplace(frame, s);
  });
  platform.press_key("chooser", 200, present::key_escape);
  EXPECT_EQ(app::run_program(platform), 0);
  EXPECT_EQ(platform.frames_in_phase(), 200);
  ASSERT_EQ(frames.size(), 4u);
  for (const auto& [n, s] : frames) {
    SCOPED_TRACE(n);
    ASSERT_EQ(s.width, 340);
    const Surface expected = model.frame(n);
    EXPECT_EQ(differing_pixels(s, expected), 0);
    EXPECT_GT(differing_pixels(expected, Surface(340, 120, 0)), 500);  // there is text to see
  }
  // The lines sway: consecutive frames differ.
  EXPECT_GT(differing_pixels(frames.at(1), frames.at(2)), 0);
}

TEST_F(ChooserTest, PhasesCarryOverFromLineToLineAndFrameToFrame) {
  platform.press_key("chooser", 3, present::key_f2);
  app::run_chooser_loop(program);
  EXPECT_EQ(program.state.fullscreen_chosen, 0);
  EXPECT_EQ(program.state.wobble_phase, -3 * 264);     // 66 characters a frame, 3 frames
  EXPECT_EQ(program.state.wobble_line_phase, 13 * 4);  // the last line has 13 characters
  EXPECT_EQ(program.state.text_origin_x, 20);
  EXPECT_EQ(program.state.text_origin_y, 25);
}

TEST_F(ChooserTest, WobblePhaseWrapsAndOddCharactersDrawSafely) {
  struct Case {
    std::int32_t start;
    const char* text;
    std::int32_t after;
    std::int32_t y = 60;
  };
  const Case cases[] = {
      // From the most negative values round to the most positive: the text keeps swaying.
      {std::numeric_limits<std::int32_t>::min() + 10, "VELMORANTE 240", std::numeric_limits<std::int32_t>::max() - 45},
      {std::numeric_limits<std::int32_t>::min(), "F2", std::numeric_limits<std::int32_t>::max() - 7},
      // A control character draws the blank; codes above 101 have no glyph; 'e' (101) is cut from
      // below the sheet and empty.
      {12345, "A\tBz~e", 12345 - 24},
      {-7, "", -7},
      // The ripple here is 0.49999943: 21 + b - 20 rounds to 1 in double, while summing 21 + b in
      // float would give 1.5 and round to 2.
      {2143736158, "A", 2143736154, 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    program.state.wobble_phase = c.start;
    program.state.wobble_line_phase = 99;
    layer.clear_screen(0);
    app::draw_wobble_text(program, c.text, 40, c.y);
    EXPECT_EQ(program.state.wobble_phase, c.after);
    EXPECT_EQ(program.state.wobble_line_phase, 4 * static_cast<std::int32_t>(std::string_view(c.text).size()));
    Surface expected(340, 120, 0);
    std::int32_t phase = c.start;
    model.draw_line(expected, c.text, 40, c.y, phase);
    EXPECT_EQ(differing_pixels(screen(), expected), 0);
  }
}

}  // namespace
