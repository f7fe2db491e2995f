// The logo distorter: the strips cut at set-up, each strip's place from the wave table, the
// window's slide and wrap, and the logo in a headless run of the whole program.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "effects/logo.h"
#include "logo_expected.h"
#include "present/bmp.h"

namespace {

using effects_test::decoded;
using effects_test::differing;
using effects_test::MenuFixture;
using effects_test::rgb;
using present::Surface;
using namespace effects_test::logo;

struct Logo : ::testing::Test {
  MenuFixture menu;
  Surface logo = decoded("menu_logo");
  std::vector<std::int32_t> wave = wave_table();

  void SetUp() override {
    ASSERT_EQ(logo.width, logo_width);
    ASSERT_EQ(logo.height, logo_height);
    ASSERT_EQ(wave.size(), 826u);
    // Whatever the buffer holds before the set-up must not get into the strips.
    menu.layer.clear_screen(present::colour_from_pixel(white));
    effects::setup_logo_strips(menu.program);
  }
  void draw_at(std::int32_t position, std::uint32_t ground) {
    menu.state().logo_wave_position = position;
    menu.layer.clear_screen(present::colour_from_pixel(ground));
    effects::draw_logo(menu.program);
  }
};

TEST_F(Logo, SetupCutsSixtySevenStripsAndLeavesTheScreenBlack) {
  EXPECT_EQ(menu.layer.sprite_width(6000), logo_width);
  EXPECT_EQ(menu.layer.sprite_height(6000), logo_height);
  for (std::int32_t id = 4000; id < 4000 + strips; ++id) {
    EXPECT_EQ(menu.layer.sprite_width(id), logo_width) << id;
    EXPECT_EQ(menu.layer.sprite_height(id), 2) << id;
  }
  EXPECT_EQ(menu.layer.sprite_width(4000 + strips), 0);  // row 134 is in no strip
  EXPECT_EQ(differing(menu.screen(), Surface(640, 480, 0), 0, 0, 640, 480), 0);
}

// The table facts the positions below rely on.
TEST_F(Logo, WaveTableHasItsRestRunsAndPacket) {
  for (std::size_t j = 0; j < 78; ++j) EXPECT_EQ(wave[j], 60) << j;
  for (std::size_t j = 665; j < 826; ++j) EXPECT_EQ(wave[j], 60) << j;
  EXPECT_EQ(wave[78], 61);
  EXPECT_EQ(menu.state().wave_offsets.size(), 3001u);
  for (std::size_t j = 0; j < 3001; ++j) ASSERT_EQ(menu.state().wave_offsets[j], j < wave.size() ? wave[j] : 0) << j;
}

// Whole frames over a grey ground for window positions across the cycle: the logo standing still
// at x 160, the ripple's first step (only the bottom strip moves, to 161), the packet's extremes,
// the last position with the largest entry read (806).
TEST_F(Logo, StripsSitAtTheirWaveOffsets) {
  for (const std::int32_t position : {0, 11, 12, 13, 300, 330, 369, 409, 664, 665, 740}) {
    SCOPED_TRACE(::testing::Message() << "position " << position);
    draw_at(position, grey);
    const Surface want = expected_screen(Surface(640, 480, grey), logo, wave, position);
    EXPECT_EQ(differing(menu.screen(), want, 0, 0, 640, 480), 0);
  }
}

// The logo's top and bottom strips are empty, so the ripple's first step cannot be seen in it.
// Here every strip is refilled in place with a solid colour of its own (the quads stay bound to the
// reused sprites), and each strip's span on screen is read back for a table of positions.
TEST_F(Logo, EachStripSpansItsWaveOffset) {
  auto strip_colour = [](std::int32_t i) { return static_cast<std::uint32_t>(3 * (i + 1)) << 16 | 0x80FFu; };
  for (std::int32_t i = 0; i < strips; ++i) {
    menu.layer.clear_screen(present::colour_from_pixel(strip_colour(i)));
    ASSERT_EQ(menu.layer.grab_sprite(4000 + i, 0, 0, logo_width, 2, present::sprite_mode_quad), 1);
  }
  for (const std::int32_t position : {0, 12, 13, 330, 369, 409, 740}) {
    draw_at(position, grey);
    for (std::int32_t i = 0; i < strips; ++i) {
      const std::int32_t x = wave[static_cast<std::size_t>(position + i)] + 100;
      for (const std::int32_t y : {53 + 2 * i, 54 + 2 * i}) {
        SCOPED_TRACE(::testing::Message() << "position " << position << ", strip " << i << ", row " << y);
        std::int32_t first = -1, last = -1;
        for (std::int32_t c = 0; c < 640; ++c) {
          const std::uint32_t p = rgb(menu.screen().at(c, y));
          if (p == grey) continue;
          EXPECT_EQ(p, strip_colour(i));
          if (first < 0) first = c;
          last = c;
        }
        EXPECT_EQ(first, x);
        EXPECT_EQ(last, x + logo_width - 1);
      }
    }
  }
  // Position 12 moves the bottom strip alone, by the first entry that is not the rest value.
  draw_at(12, grey);
  EXPECT_EQ(rgb(menu.screen().at(160, 185)), grey);
  EXPECT_EQ(rgb(menu.screen().at(161, 185)), strip_colour(66));
  EXPECT_EQ(rgb(menu.screen().at(160, 183)), strip_colour(65));
  // Rows above and below the stack stay ground.
  for (std::int32_t c = 0; c < 640; ++c) {
    EXPECT_EQ(rgb(menu.screen().at(c, 52)), grey);
    EXPECT_EQ(rgb(menu.screen().at(c, 187)), grey);
  }
}

TEST_F(Logo, WindowSlidesOneEntryPerFrameAndWrapsAfter740) {
  const std::pair<std::int32_t, std::int32_t> steps[] = {{0, 1}, {11, 12}, {739, 740}, {740, 0}};
  for (const auto& [before, after] : steps) {
    draw_at(before, 0);
    EXPECT_EQ(menu.state().logo_wave_position, after) << before;
  }
  // A full cycle from 0 is 741 frames and never reaches 741.
  menu.state().logo_wave_position = 0;
  std::int32_t highest = 0;
  for (int f = 0; f < 741; ++f) {
    effects::draw_logo(menu.program);
    highest = std::max(highest, menu.state().logo_wave_position);
  }
  EXPECT_EQ(menu.state().logo_wave_position, 0);
  EXPECT_EQ(highest, 740);
}

// Drawn before the table exists, every strip reads 0 and sits at x 100; nothing outside the table
// is read.
TEST_F(Logo, MissingTableReadsAsZeros) {
  menu.state().wave_offsets.clear();
  draw_at(0, grey);
  const Surface want = expected_screen(Surface(640, 480, grey), logo, {}, 0);
  EXPECT_EQ(differing(menu.screen(), want, 0, 0, 640, 480), 0);
}

TEST(LogoWaveStart, TableFilledFromTheBigEndianWordsAndTheRippleAtItsStart) {
  stage::State s;
  s.logo_wave_position = 99;
  std::vector<std::uint8_t> table(826 * 2 + 4, 0);
  table[0] = 0x00, table[1] = 0x3C;                      // 60
  table[2] = 0xFF, table[3] = 0xFE;                      // -2
  table[826 * 2 - 2] = 0x00, table[826 * 2 - 1] = 0x76;  // 118, the last entry
  table[826 * 2] = 0x12, table[826 * 2 + 1] = 0x34;      // past the table: never read
  effects::set_logo_wave_start(s, table);
  ASSERT_EQ(s.wave_offsets.size(), 3001u);
  EXPECT_EQ(s.wave_offsets[0], 60);
  EXPECT_EQ(s.wave_offsets[1], -2);
  EXPECT_EQ(s.wave_offsets[825], 118);
  EXPECT_EQ(s.wave_offsets[826], 0);
  EXPECT_EQ(s.logo_wave_position, 0);
  // A short block fills only what it holds, the odd last byte ignored.
  effects::set_logo_wave_start(s, std::span(table).first(3));
  EXPECT_EQ(s.wave_offsets[0], 60);
  EXPECT_EQ(s.wave_offsets[1], 0);
}

}  // namespace
