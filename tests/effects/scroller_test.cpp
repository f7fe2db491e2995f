// The bottom scroller: glyph cutting, which glyph stands where on a frame, the 8-pixel step, the
// wrap back to the start of the message, and the caps over both ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "effects/scroller.h"
#include "present/bmp.h"
#include "present/surface.h"
#include "scroller_expected.h"
#include "stage/texts.h"

namespace {

using present::Surface;
using namespace effects_test::scroller;

struct Scroller : ::testing::Test, effects_test::MenuFixture {
  Scroller() { effects::setup_scroller_glyphs(program); }

  void fill_screen(std::uint32_t pixel) {
    layer.begin_drawing(layer.screen_target());
    layer.draw_box(0, 0, 640, 480, present::colour_from_pixel(pixel));
    layer.end_drawing();
  }
  void use_message(std::string message) {
    state().scroll_message = std::move(message);
    state().scroll_message_length = stage::text_length(state().scroll_message);
  }
  // Draws one frame over the background and checks its rows against the rule.
  ::testing::AssertionResult frame_matches(std::uint32_t background = marker) {
    const std::int32_t position = state().scroll_position, x = state().scroll_x;
    fill_screen(background);
    effects::draw_scroller(program);
    for (std::int32_t y = 0; y < row_top; ++y)
      for (std::int32_t sx = 0; sx < screen_w; ++sx)
        if (present::rgb_of(screen().at(sx, y)) != background)
          return ::testing::AssertionFailure() << "drawn above the scroller at (" << sx << ", " << y << ")";
    return rows_match(screen(), expected_rows(state().scroll_message, position, x, background))
           << " (position " << position << ", x " << x << ")";
  }
};

TEST_F(Scroller, SetUpCutsFiftyFiveGlyphsAndLoadsTheCaps) {
  EXPECT_EQ(layer.image_width(1000), 2944);
  for (std::int32_t k = 0; k < 55; ++k) {
    ASSERT_EQ(layer.image_width(5000 + k), 64) << k;
    ASSERT_EQ(layer.image_height(5000 + k), 64) << k;
    layer.begin_drawing(layer.screen_target());
    layer.draw_image(layer.image_handle(5000 + k), 0, 0);
    layer.end_drawing();
    for (std::int32_t y = 0; y < 64; ++y)
      for (std::int32_t x = 0; x < 64; ++x)
        ASSERT_EQ(present::rgb_of(screen().at(x, y)),
                  present::rgb_of(ref().glyphs[static_cast<std::size_t>(k)].at(x, y)))
            << "glyph " << k << " at " << x << "," << y;
  }
  EXPECT_EQ(layer.image_handle(5055), 0);  // the strip's last 29 columns make no cell
  EXPECT_EQ(layer.image_handle(4999), 0);
  for (const std::int32_t cap : {777, 778}) {
    EXPECT_EQ(layer.sprite_width(cap), 64);
    EXPECT_EQ(layer.sprite_height(cap), 64);
    EXPECT_NE(layer.create_quad(cap, cap), 0) << "cap " << cap << " is quad-capable";
  }
}

TEST_F(Scroller, BlankCellsAreBlackSoBlanksShowBlack) {
  for (const int g : {47, 48, 49, 50, 51, 52, 53, 54})
    for (const std::uint32_t p : ref().glyphs[static_cast<std::size_t>(g)].pixels)
      ASSERT_EQ(present::rgb_of(p), 0u) << "glyph " << g;
}

TEST_F(Scroller, FirstFramesStepEightPixelsAndAdvanceEveryEighth) {
  // Start values as the entry routine leaves them.
  ASSERT_EQ(state().scroll_x, -64);
  ASSERT_EQ(state().scroll_position, 0);
  ASSERT_EQ(state().scroll_message_length, 5712);
  struct After {
    int frames;
    std::int32_t x, position;
  };
  const After checkpoints[] = {{1, -72, 0}, {7, -120, 0}, {8, -64, 1}, {9, -72, 1}, {16, -64, 2}, {17, -72, 2}};
  int done = 0;
  for (const After& c : checkpoints) {
    for (; done < c.frames; ++done) ASSERT_TRUE(frame_matches(0)) << "frame " << done + 1;
    EXPECT_EQ(state().scroll_x, c.x) << "after " << c.frames << " frames";
    EXPECT_EQ(state().scroll_position, c.position) << "after " << c.frames << " frames";
  }
}

TEST_F(Scroller, PositionsZeroAndOneShowTheSameWindow) {
  // Over a background that is not black, so drawn black and undrawn differ.
  use_message("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  state().scroll_position = 0;
  ASSERT_TRUE(frame_matches());
  const Surface at_zero = screen();
  state().scroll_position = 1;
  state().scroll_x = -64;
  ASSERT_TRUE(frame_matches());
  EXPECT_EQ(at_zero.pixels, screen().pixels);
  // Character 1 ('A') sits in slot 1 at x = 0: its rows 416 and 417 are uncovered.
  for (std::int32_t x = 0; x < 64; ++x)
    EXPECT_EQ(present::rgb_of(screen().at(x, 416)), present::rgb_of(ref().glyphs[0].at(x, 0))) << x;
}

TEST_F(Scroller, ViewsAlongTheRealMessage) {
  // Around the plus sign (character 1049, drawn as a gap), in the body, and at the end.
  for (const std::int32_t position : {2, 3, 500, 1040, 1045, 1049, 2000, 3333, 5690, 5699, 5700})
    for (const std::int32_t x : {-64, -96, -120}) {
      state().scroll_position = position;
      state().scroll_x = x;
      ASSERT_TRUE(frame_matches());
    }
}

TEST_F(Scroller, ThePlusSignLeavesAGapWhereBlanksAreDrawnBlack) {
  // Character 1049 in slot 3 (x = 128..191); its neighbours in slots 2 and 4 are drawn.
  state().scroll_position = 1047;
  state().scroll_x = -64;
  fill_screen(marker);
  effects::draw_scroller(program);
  for (std::int32_t y = row_top; y < row_top + row_h; ++y)
    for (std::int32_t x = 128; x < 192; ++x) ASSERT_EQ(present::rgb_of(screen().at(x, y)), marker) << x << "," << y;
  EXPECT_NE(present::rgb_of(screen().at(64, 416)), marker);
  EXPECT_NE(present::rgb_of(screen().at(192, 416)), marker);
}

TEST_F(Scroller, EveryCharacterToItsGlyph) {
  struct Case {
    char c;
    int glyph;
  };
  const Case cases[] = {
      {'A', 0},          {'Z', 25},         {'a', 0},        {'w', 22},      {'x', 23},      {'z', 25},
      {'0', 26},         {'7', 33},         {'9', 35},       {'!', 37},      {',', 38},      {'.', 39},
      {':', 47},  // blank, not the colon drawing in cell 44
      {'-', 45},         {'"', 42},         {'(', 40},       {')', 41},      {'\'', 43},     {'?', 42},
      {'/', 47},         {' ', 50},         {'[', 26},       {'`', 31},  // 91..119 reach the later cells
      {'{', undrawn},    {'~', undrawn},    {'+', undrawn},  {'@', undrawn}, {';', undrawn}, {'#', undrawn},
      {'\x7f', undrawn}, {'\xC8', undrawn}, {'\0', undrawn},
  };
  for (const Case& c : cases) {
    // The character in slot 3 (x = 128..191), clear of both caps.
    std::string message = "  " + std::string(1, c.c) + std::string(9, ' ');
    use_message(message);
    state().scroll_position = 0;
    state().scroll_x = -64;
    fill_screen(marker);
    effects::draw_scroller(program);
    bool same = true;
    for (std::int32_t y = 0; y < row_h && same; ++y)
      for (std::int32_t x = 0; x < 64 && same; ++x) {
        const std::uint32_t want =
            c.glyph == undrawn ? marker : present::rgb_of(ref().glyphs[static_cast<std::size_t>(c.glyph)].at(x, y));
        same = present::rgb_of(screen().at(128 + x, row_top + y)) == want;
      }
    EXPECT_TRUE(same) << "code " << int{static_cast<unsigned char>(c.c)} << " should show "
                      << (c.glyph == undrawn ? std::string("nothing") : "glyph " + std::to_string(c.glyph));
  }
  // The cells that stand in for others really differ, so the checks above tell them apart.
  EXPECT_NE(ref().glyphs[44].pixels, ref().glyphs[47].pixels);
  EXPECT_NE(ref().glyphs[22].pixels, ref().glyphs[54].pixels);
}

TEST_F(Scroller, WrapsToTheStartAfterTheLastPosition) {
  struct Step {
    std::int32_t position, x;            // before the frame
    std::int32_t next_position, next_x;  // after it
  };
  const Step steps[] = {
      {5699, -120, 5700, -64},  {5700, -64, 5700, -72},
      {5700, -112, 5700, -120}, {5700, -120, 0, -64},  // 5701 is never drawn
      {0, -120, 1, -64},        {5701, -72, 0, -80},   // a position past the end is taken back at once
  };
  for (const Step& s : steps) {
    state().scroll_position = s.position;
    state().scroll_x = s.x;
    if (s.position <= 5700) {
      ASSERT_TRUE(frame_matches()) << "from " << s.position << ", " << s.x;
    } else {
      effects::draw_scroller(program);
    }
    EXPECT_EQ(state().scroll_position, s.next_position) << "from " << s.position << ", " << s.x;
    EXPECT_EQ(state().scroll_x, s.next_x) << "from " << s.position << ", " << s.x;
  }
}

TEST_F(Scroller, ShortMessageRunsAcrossTheWrapFrameByFrame) {
  // A tail that differs from the head shows whether a position past the end is ever drawn.
  use_message("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");  // positions 0..18
  state().scroll_position = 17;
  const std::map<int, std::int32_t> position_after = {{8, 18}, {16, 0}, {24, 1}};
  for (int frame = 1; frame <= 24; ++frame) {
    ASSERT_TRUE(frame_matches()) << "frame " << frame;
    if (const auto it = position_after.find(frame); it != position_after.end()) {
      EXPECT_EQ(state().scroll_position, it->second) << "frame " << frame;
    }
    EXPECT_EQ(state().scroll_x, -64 - 8 * (frame % 8)) << "frame " << frame;
  }
}

TEST_F(Scroller, CapsCoverBothEndsBelowTheTopTwoRows) {
  use_message(std::string(24, 'M'));
  state().scroll_x = -64;  // slot 1 at x = 0, slot 10 at x = 576: both ends hold glyphs
  ASSERT_TRUE(frame_matches());
  const Surface& glyph = ref().glyphs[12];
  for (std::int32_t x = 0; x < 64; ++x) {
    // Rows 416 and 417 show the glyphs at both ends.
    EXPECT_EQ(present::rgb_of(screen().at(x, 416)), present::rgb_of(glyph.at(x, 0)));
    EXPECT_EQ(present::rgb_of(screen().at(576 + x, 417)), present::rgb_of(glyph.at(x, 1)));
    // The caps' top rows are dark all across and hide the glyphs.
    EXPECT_EQ(present::rgb_of(screen().at(x, 418)), present::rgb_of(ref().cap_left.at(x, 0)));
    EXPECT_EQ(present::rgb_of(screen().at(576 + x, 418)), present::rgb_of(ref().cap_right.at(x, 0)));
  }
  // At the middle rows only the outermost column is covered.
  EXPECT_EQ(present::rgb_of(screen().at(0, 450)), present::rgb_of(ref().cap_left.at(0, 32)));
  EXPECT_EQ(present::rgb_of(screen().at(1, 450)), present::rgb_of(glyph.at(1, 34)));
  EXPECT_EQ(present::rgb_of(screen().at(639, 450)), present::rgb_of(ref().cap_right.at(63, 32)));
  EXPECT_EQ(present::rgb_of(screen().at(638, 450)), present::rgb_of(glyph.at(62, 34)));
}

TEST_F(Scroller, CapsAreDarkMasksMirroringEachOther) {
  const Surface& left = ref().cap_left;
  const Surface& right = ref().cap_right;
  ASSERT_EQ(left.width, 64);
  ASSERT_EQ(left.height, 64);
  for (std::int32_t y = 0; y < 64; ++y)
    for (std::int32_t x = 0; x < 64; ++x) {
      const std::uint32_t p = present::rgb_of(left.at(x, y));
      EXPECT_EQ(p & 0x00FFFFu, 0u);  // green and blue 0
      EXPECT_LE(p >> 16, 13u);
      EXPECT_EQ(p, present::rgb_of(right.at(63 - x, y)));
    }
  EXPECT_NE(present::rgb_of(left.at(0, 32)), 0u);
  EXPECT_EQ(present::rgb_of(left.at(1, 32)), 0u);
}

TEST(ScrollerWithoutScreen, StatePassesThroughAWholeMessageInOnePass) {
  // No screen: nothing is drawn, the state still runs, and quickly.
  present::HeadlessPlatform platform;
  present::Layer layer{platform};
  stage::Program program{layer, stage::State{}};
  effects::build_scroll_message(program.state);
  effects::set_scroller_start(program.state);
  effects::setup_scroller_glyphs(program);
  const stage::State& s = program.state;
  constexpr int pass = 5701 * 8;  // 45608 frames
  for (int frame = 1; frame < pass; ++frame) {
    effects::draw_scroller(program);
    ASSERT_FALSE(s.scroll_position == 0 && s.scroll_x == -64) << "back at the start after " << frame << " frames";
    ASSERT_LE(s.scroll_position, 5700);
  }
  effects::draw_scroller(program);
  EXPECT_EQ(s.scroll_position, 0);
  EXPECT_EQ(s.scroll_x, -64);
}

}  // namespace
