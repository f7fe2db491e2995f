// Where the 640x480 picture lands on desktops people have: whole factors where they fill the
// height well enough, sharp scaling (whole factor above, then reduced) elsewhere, always centred
// and with its 4:3 shape.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "present/picture_fit.h"

namespace {

using present::fit_picture;
using present::PictureFit;

struct Desktop {
  std::int32_t width, height;
  PictureFit fit;
};

const Desktop desktops[] = {
    {640, 480, {0, 0, 640, 480, 1, false}},
    {1280, 1024, {0, 32, 1280, 960, 2, false}},
    {2560, 1440, {320, 0, 1920, 1440, 3, false}},
    {1366, 768, {171, 0, 1024, 768, 2, true}},  // most laptops: 1024x768, not 640x480
    {1440, 900, {120, 0, 1200, 900, 2, true}},
    {1280, 720, {160, 0, 960, 720, 2, true}},
    {1024, 768, {0, 0, 1024, 768, 2, true}},
    {800, 600, {0, 0, 800, 600, 2, true}},
    {1920, 1080, {240, 0, 1440, 1080, 3, true}},  // 2x would fill 89% of the height
    {1920, 1200, {160, 0, 1600, 1200, 3, true}},
    {3840, 2160, {480, 0, 2880, 2160, 5, true}},
    {711, 533, {35, 26, 640, 480, 1, false}},  // 480 lines are 90.06% of 533
    {712, 534, {0, 0, 712, 534, 2, true}},     // and 89.9% of 534
    {768, 1366, {0, 395, 768, 576, 2, true}},  // portrait: the width bounds it
    {320, 240, {0, 0, 320, 240, 1, true}},     // smaller than the picture: reduced only
    {0, 0, {}},
};

class DesktopFit : public testing::TestWithParam<Desktop> {};

TEST_P(DesktopFit, PlaceFactorAndReduction) {
  const Desktop& d = GetParam();
  const PictureFit fit = fit_picture(d.width, d.height, 640, 480);
  EXPECT_EQ(fit.x, d.fit.x);
  EXPECT_EQ(fit.y, d.fit.y);
  EXPECT_EQ(fit.width, d.fit.width);
  EXPECT_EQ(fit.height, d.fit.height);
  EXPECT_EQ(fit.factor, d.fit.factor);
  EXPECT_EQ(fit.reduce, d.fit.reduce);
}

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopFit, testing::ValuesIn(desktops), [](const auto& info) {
  return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
});

TEST(PictureFit, AWindowOfThePicturesOwnSizeShowsItAsItIs) {
  for (auto [w, h] : {std::pair{340, 120}, std::pair{640, 480}}) {
    const PictureFit fit = fit_picture(w, h, w, h);
    EXPECT_EQ(fit.x, 0);
    EXPECT_EQ(fit.y, 0);
    EXPECT_EQ(fit.width, w);
    EXPECT_EQ(fit.height, h);
    EXPECT_EQ(fit.factor, 1);
    EXPECT_FALSE(fit.reduce);
  }
}

// Over a grid of sizes: inside the output, centred, 4:3 to a pixel, the enlargement never smaller
// than the place it is reduced to, and only enlarged once more than the place needs.
TEST(PictureFit, EveryOutputSizeKeepsTheRules) {
  for (std::int32_t w = 200; w <= 4000; w += 37) {
    for (std::int32_t h = 150; h <= 2500; h += 23) {
      const PictureFit f = fit_picture(w, h, 640, 480);
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
      ASSERT_GE(f.x, 0);
      ASSERT_GE(f.y, 0);
      ASSERT_LE(f.x + f.width, w);
      ASSERT_LE(f.y + f.height, h);
      ASSERT_LE(std::abs(w - f.width - 2 * f.x), 1);
      ASSERT_LE(std::abs(h - f.height - 2 * f.y), 1);
      ASSERT_LE(std::abs(f.width * 3 - f.height * 4), 4);
      if (f.reduce) {
        // The fitting size touches the output's width or its height.
        ASSERT_TRUE(f.width >= w - 1 || f.height >= h - 1);
        ASSERT_GE(f.factor * 640, f.width);
        ASSERT_LT((f.factor - 1) * 480, std::max(f.height, 480));
      } else {
        ASSERT_EQ(f.width, f.factor * 640);
        ASSERT_GE(f.height * 10, std::min(h, w * 3 / 4) * 9);
      }
    }
  }
}

}  // namespace
