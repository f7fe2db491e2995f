// The backdrop and the pulsing title: the opacity each frame, the blend of the title over the
// backdrop, and the same picture in a headless run of the whole program.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <span>

#include "backdrop_title_expected.h"
#include "effects/backdrop_title.h"
#include "present/bmp.h"

namespace {

using effects_test::decoded;
using effects_test::differing;
using effects_test::MenuFixture;
using effects_test::rgb;
using present::Surface;
using namespace effects_test::backdrop_title;

struct BackdropTitle : ::testing::Test {
  MenuFixture menu;
  Surface backdrop = decoded("menu_backdrop");
  Surface title = decoded("pulse_title");

  void SetUp() override {
    ASSERT_EQ(backdrop.width, 640);
    ASSERT_EQ(backdrop.height, backdrop_height);
    ASSERT_EQ(title.width, title_width);
    ASSERT_EQ(title.height, title_height);
    effects::setup_backdrop_and_title(menu.program);
  }
  // One menu frame of this effect alone, over a ground of the given colour.
  void frame(std::uint32_t ground) {
    menu.layer.clear_screen(present::colour_from_pixel(ground));
    effects::draw_backdrop_and_title(menu.program);
  }
};

// The pictures must make the checks below mean something: black backdrop pixels that a keyed copy
// would let the ground through, and black title pixels over lit backdrop pixels (the dim echo sits
// one row above the lettering), which a blend that ignored the key would darken.
TEST_F(BackdropTitle, PicturesHaveTheCasesTheChecksNeed) {
  std::int64_t black_backdrop = 0, black_title_over_lit = 0, red_title = 0;
  for (std::int32_t y = 0; y < backdrop_height; ++y)
    for (std::int32_t x = 0; x < 640; ++x) black_backdrop += rgb(backdrop.at(x, y)) == 0;
  for (std::int32_t y = 0; y < title_height; ++y)
    for (std::int32_t x = 0; x < title_width; ++x) {
      const std::uint32_t t = rgb(title.at(x, y));
      black_title_over_lit += t == 0 && rgb(backdrop.at(x, y)) != 0;
      red_title += t == 0xE70000;
      EXPECT_TRUE(t == 0 || t == 0xE70000) << x << "," << y;
    }
  EXPECT_GT(black_backdrop, 0);
  EXPECT_GT(black_title_over_lit, 0);
  EXPECT_GT(red_title, 0);
}

// The opacities the pulse rules give, frame by frame from the first menu frame; every frame is
// compared whole, over a white ground that shows any pixel the backdrop fails to cover.
TEST_F(BackdropTitle, FramesFollowThePulse) {
  const std::map<std::int64_t, std::uint32_t> shown = {
      {1, 255},   {2, 250},   {3, 245},   {27, 125},  {51, 5},  {52, 0},  {53, 5},    {54, 10},
      {101, 245}, {102, 250}, {103, 250}, {104, 245}, {153, 0}, {154, 5}, {203, 250}, {204, 250},
  };
  for (std::int64_t f = 1; f <= shown.rbegin()->first; ++f) {
    frame(white);
    const auto it = shown.find(f);
    if (it == shown.end()) continue;
    SCOPED_TRACE(::testing::Message() << "frame " << f);
    EXPECT_EQ(menu.state().pulse_alpha, static_cast<std::int32_t>(it->second));
    const Surface want = expected_screen(backdrop, title, white, it->second);
    EXPECT_EQ(differing(menu.screen(), want, 0, 0, 640, 480), 0);
  }
}

// Over a long run: after the first frame the opacity stays within 0..250, repeats every 101
// frames, shows 250 on two frames in a row and 0 on one.
TEST_F(BackdropTitle, PulseCycleRepeats) {
  std::vector<std::int32_t> alpha;
  for (int f = 1; f <= 1000; ++f) {
    effects::draw_backdrop_and_title(menu.program);
    alpha.push_back(menu.state().pulse_alpha);
  }
  for (std::size_t i = 1; i < alpha.size(); ++i) {
    ASSERT_GE(alpha[i], 0) << "frame " << i + 1;
    ASSERT_LE(alpha[i], 250) << "frame " << i + 1;
    if (i + 101 < alpha.size()) {
      ASSERT_EQ(alpha[i], alpha[i + 101]) << "frame " << i + 1;
    }
  }
  // One cycle, frames 2..102.
  const std::span<const std::int32_t> cycle(alpha.begin() + 1, 101);
  EXPECT_EQ(std::count(cycle.begin(), cycle.end(), 250), 2);
  EXPECT_EQ(std::count(cycle.begin(), cycle.end(), 0), 1);
  EXPECT_EQ(alpha[101], 250);
  EXPECT_EQ(alpha[102], 250);
}

// Without its pictures the effect draws nothing and the pulse runs on all the same.
TEST(BackdropTitleMissing, PulseRunsWithoutPictures) {
  MenuFixture menu;
  for (int f = 0; f < 3; ++f) {
    menu.layer.clear_screen(present::colour_from_pixel(white));
    effects::draw_backdrop_and_title(menu.program);
  }
  EXPECT_EQ(differing(menu.screen(), Surface(640, 480, white), 0, 0, 640, 480), 0);
  EXPECT_EQ(menu.state().pulse_alpha, 245);
  EXPECT_EQ(menu.state().pulse_direction, -1);
}

}  // namespace
