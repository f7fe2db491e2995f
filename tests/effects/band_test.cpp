// The scrolling band: its objects, the phase sequence and its wrap, the canvas rows each phase
// leaves, and the band on screen through the lettering's insides.
#include <gtest/gtest.h>

#include <vector>

#include "effects/band.h"
#include "menu_fixture.h"
#include "present/bmp.h"

namespace {

using effects_test::decoded;
using effects_test::differing;
using effects_test::MenuFixture;
using effects_test::rgb;
using present::Surface;

constexpr std::int32_t width = 640, height = 63, gradient_height = 58, top = 248;
constexpr std::uint32_t marker = 0x123456;
constexpr std::uint32_t magenta = 0xFF00FF;

// The phase frame n draws with: -1, -2, ..., -126, then 0, repeating every 127 frames.
float reference_phase(std::int64_t n) { return n % 127 == 0 ? 0.0f : static_cast<float>(-(n % 127)); }

// Canvas row r at phase p shows gradient row (r - p) mod 63 where that row exists, black in the
// five rows between copies.
std::uint32_t expected_canvas(const Surface& gradient, std::int32_t x, std::int32_t r, float p) {
  const std::int32_t g = ((r - static_cast<std::int32_t>(p)) % height + height) % height;
  return g < gradient_height ? rgb(gradient.at(x, g)) : 0;
}

struct Band : ::testing::Test {
  MenuFixture menu;
  Surface gradient = decoded("band_texture");
  Surface lettering = decoded("band_frame");

  void SetUp() override {
    ASSERT_EQ(gradient.width, width);
    ASSERT_EQ(gradient.height, gradient_height);
    ASSERT_EQ(lettering.width, width);
    ASSERT_EQ(lettering.height, height);
    effects::setup_band(menu.program);
  }
  void frame() {
    menu.layer.clear_screen(present::colour_from_pixel(marker));
    effects::draw_band(menu.program);
  }
  // The whole screen after a frame at phase p drawn over the marker: the band's rows show the
  // lettering, and the canvas through its magenta insides; nothing else is touched.
  Surface expected_screen(float p) const {
    Surface out(640, 480, marker);
    for (std::int32_t r = 0; r < height; ++r)
      for (std::int32_t x = 0; x < width; ++x) {
        const std::uint32_t l = rgb(lettering.at(x, r));
        out.at(x, top + r) = l == magenta ? expected_canvas(gradient, x, r, p) : l;
      }
    return out;
  }
};

TEST_F(Band, ObjectsMadeAtSetUp) {
  EXPECT_EQ(menu.layer.sprite_width(2500), width);
  EXPECT_EQ(menu.layer.sprite_height(2500), height);
  EXPECT_EQ(menu.layer.image_width(2600), width);
  EXPECT_EQ(menu.layer.image_height(2600), gradient_height);
  EXPECT_EQ(menu.layer.sprite_width(2700), width);
  EXPECT_EQ(menu.layer.sprite_height(2700), height);
  // The lettering's key is magenta: keyed over the marker it lets the marker through there only.
  menu.layer.clear_screen(present::colour_from_pixel(marker));
  menu.layer.show_sprite_keyed(2700, 0, 0);
  std::int64_t insides = 0;
  for (std::int32_t r = 0; r < height; ++r)
    for (std::int32_t x = 0; x < width; ++x) {
      const std::uint32_t l = rgb(lettering.at(x, r));
      insides += l == magenta;
      ASSERT_EQ(rgb(menu.screen().at(x, r)), l == magenta ? marker : l) << x << ", " << r;
    }
  EXPECT_GT(insides, 0);
}

TEST_F(Band, PhaseRunsDownToMinus126ThenStartsAgain) {
  struct Step {
    std::int64_t frame;
    float phase;
  };
  const std::vector<Step> landmarks = {{1, -1.0f},   {2, -2.0f},     {125, -125.0f}, {126, -126.0f}, {127, 0.0f},
                                       {128, -1.0f}, {253, -126.0f}, {254, 0.0f},    {255, -1.0f}};
  std::size_t next = 0;
  for (std::int64_t n = 1; n <= 3 * 127 + 5; ++n) {
    effects::draw_band(menu.program);
    ASSERT_EQ(menu.state().band_phase, reference_phase(n)) << "frame " << n;
    if (next < landmarks.size() && landmarks[next].frame == n) {
      EXPECT_EQ(menu.state().band_phase, landmarks[next].phase) << "frame " << n;
      ++next;
    }
  }
  EXPECT_EQ(next, landmarks.size());
}

TEST_F(Band, CanvasAndScreenOnChosenFrames) {
  // Phases at which one of the three copies starts or stops reaching the canvas (-57/-58,
  // -63/-64, -120/-121), both ends of the cycle, and a second cycle.
  const std::vector<std::int64_t> chosen = {1, 2, 57, 58, 63, 64, 120, 121, 125, 126, 127, 128, 200, 254, 255};
  std::size_t next = 0;
  for (std::int64_t n = 1; n <= chosen.back(); ++n) {
    frame();
    if (n != chosen[next]) continue;
    ++next;
    const float p = reference_phase(n);
    SCOPED_TRACE(testing::Message() << "frame " << n << ", phase " << p);
    EXPECT_EQ(differing(menu.screen(), expected_screen(p)), 0);
    // The canvas itself, shown plain at the top left after the frame.
    menu.layer.show_sprite(2500, 0, 0);
    Surface canvas(width, height);
    for (std::int32_t r = 0; r < height; ++r)
      for (std::int32_t x = 0; x < width; ++x) canvas.at(x, r) = expected_canvas(gradient, x, r, p);
    Surface got(width, height);
    for (std::int32_t r = 0; r < height; ++r)
      for (std::int32_t x = 0; x < width; ++x) got.at(x, r) = menu.screen().at(x, r);
    EXPECT_EQ(differing(got, canvas), 0);
  }
}

TEST_F(Band, FirstFrameRows) {
  frame();
  menu.layer.show_sprite(2500, 0, 0);
  const Surface& s = menu.screen();
  for (std::int32_t x = 0; x < width; ++x) {
    ASSERT_EQ(rgb(s.at(x, 0)), rgb(gradient.at(x, 1))) << x;   // first copy, one row up
    ASSERT_EQ(rgb(s.at(x, 62)), rgb(gradient.at(x, 0))) << x;  // second copy's first row
    for (std::int32_t r = 57; r <= 61; ++r) ASSERT_EQ(rgb(s.at(x, r)), 0u) << x << ", " << r;
  }
  // The gradient is not all black, so the rows above are a real check.
  std::int64_t lit = 0;
  for (std::int32_t x = 0; x < width; ++x) lit += rgb(gradient.at(x, 1)) != 0;
  EXPECT_GT(lit, 0);
}

TEST_F(Band, PhasesMinus126AndZeroShowTheSameBand) {
  for (int n = 1; n < 126; ++n) frame();
  frame();
  const Surface at_minus_126 = menu.screen();
  frame();
  ASSERT_EQ(menu.state().band_phase, 0.0f);
  EXPECT_EQ(differing(menu.screen(), at_minus_126), 0);
}

TEST(BandWithoutObjects, NothingIsDrawnAndThePhaseRunsOn) {
  MenuFixture menu;
  for (int n = 0; n < 3; ++n) {
    menu.layer.clear_screen(present::colour_from_pixel(marker));
    effects::draw_band(menu.program);
  }
  for (const std::uint32_t p : menu.screen().pixels) ASSERT_EQ(rgb(p), marker);
  EXPECT_EQ(menu.state().band_phase, -3.0f);
}

}  // namespace
