// The spinning globes: the frame sprites cut from the strip, the train's travel and turns, the
// rotation's direction and wrap, the bobbing (ties included) and the picture they leave.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "effects/spinners.h"
#include "menu_fixture.h"
#include "present/bmp.h"

namespace {

using effects_test::decoded;
using effects_test::differing;
using effects_test::MenuFixture;
using effects_test::rgb;
using present::Surface;

constexpr std::int32_t side = 64;
constexpr std::int32_t no_sprite = 1000;  // an id the globes' set-up never fills
constexpr std::uint32_t marker = 0x123456;

const Surface& strip() {
  static const Surface s = [] {
    Surface out;
    if (auto picture = present::decode_bmp(assets::asset_bytes("spinner_strip"))) {
      out.width = picture.value->width;
      out.height = picture.value->height;
      out.pixels = std::move(picture.value->pixels);
    }
    return out;
  }();
  return s;
}

struct Placement {
  std::int32_t frame, x, y;
};

// The ground with the given strip frames over it, in order: black strip pixels are not drawn.
Surface expected_screen(std::uint32_t ground, const std::vector<Placement>& globes) {
  Surface out(640, 480, ground);
  for (const Placement& g : globes)
    for (std::int32_t r = 0; r < side; ++r)
      for (std::int32_t c = 0; c < side; ++c) {
        const std::uint32_t p = rgb(strip().at(side * g.frame + c, r));
        const std::int32_t x = g.x + c, y = g.y + r;
        if (p != 0 && x >= 0 && x < 640 && y >= 0 && y < 480) out.at(x, y) = p;
      }
  return out;
}

// Reference motion, written from the globes' described travel rather than stepped: globe 0's
// screen x on frame g is 3g up to 573 (frame 191), stays 573 on the turning frame 192, falls by 3
// to 0 on frame 383 and repeats every 383 frames. Globe k is globe 0 delayed by 16k frames, so
// g <= 0 are the frames in which a later globe is still entering from the left.
std::int32_t reference_x(std::int64_t g) {
  if (g <= 0) return static_cast<std::int32_t>(3 * g);
  const std::int64_t c = (g - 1) % 383 + 1;
  return static_cast<std::int32_t>(c <= 191 ? 3 * c : 573 - 3 * (c - 192));
}
// Whether the globe travels left once frame g has moved it: from its turn at the right edge up to
// the frame before it reaches the left edge.
bool reference_moving_left(std::int64_t g) {
  if (g <= 0) return false;
  const std::int64_t c = (g - 1) % 383 + 1;
  return c >= 192 && c <= 382;
}

// Frame numbers shown on frames 1..count: the start values; after every even frame each one steps
// once, up (255 -> 0) while moving left, down (1 -> 255, 0 skipped) while moving right.
std::vector<std::array<std::int32_t, 4>> reference_frames(std::int64_t count) {
  std::vector<std::array<std::int32_t, 4>> shown;
  std::array<std::int32_t, 4> now{64, 128, 192, 248};
  for (std::int64_t f = 1; f <= count; ++f) {
    shown.push_back(now);
    if (f % 2 != 0) continue;
    for (std::int64_t k = 0; k < 4; ++k) {
      std::int32_t& n = now[static_cast<std::size_t>(k)];
      if (reference_moving_left(f - 16 * k))
        n = n == 255 ? 0 : n + 1;
      else
        n = n == 1 ? 255 : n - 1;
    }
  }
  return shown;
}

// The bobbing as described: a float phase that grows by the float step each frame, globe k leads
// by 6k steps, the offset 20*sin is stored as a float and 332 + offset rounds half to even.
struct ReferenceBob {
  float step = static_cast<float>(2.0 * std::numbers::pi / 28.0);
  float angle = 0.0f;
  void next() { angle = static_cast<float>(double{angle} + double{step}); }
  float bob(std::int32_t k) const {
    return static_cast<float>(std::sin(double{angle} + double{step} * (6.0 * k)) * 20.0);
  }
  std::int32_t y(std::int32_t k) const { return static_cast<std::int32_t>(std::nearbyint(double{bob(k)} + 332.0)); }
};

struct Spinners : ::testing::Test {
  MenuFixture menu;

  void SetUp() override {
    ASSERT_EQ(strip().width, 256 * side);
    ASSERT_EQ(strip().height, side);
    effects::setup_spinner_frames(menu.program);
  }
  void frame(std::uint32_t ground = 0) {
    menu.layer.clear_screen(present::colour_from_pixel(ground));
    effects::draw_spinners(menu.program);
  }
};

TEST_F(Spinners, EveryWholeFrameOfTheStripBecomesASprite) {
  EXPECT_EQ(menu.layer.image_width(999), 256 * side);  // the source stays
  EXPECT_EQ(menu.layer.image_width(998), side);        // the cutting buffer, last holding frame 255
  EXPECT_EQ(menu.layer.sprite_width(256), 0);
  for (std::int32_t n = 0; n < 256; ++n) {
    ASSERT_EQ(menu.layer.sprite_width(n), side) << n;
    ASSERT_EQ(menu.layer.sprite_height(n), side) << n;
  }
  // Sprite n shows strip columns 64n..64n+63: opaque it draws the black ground, keyed it leaves
  // the target visible there. Neighbouring frames differ, so a frame cut one off would show.
  for (const std::int32_t n : {0, 1, 63, 64, 128, 192, 247, 248, 254, 255}) {
    SCOPED_TRACE(n);
    menu.layer.clear_screen(present::colour_from_pixel(marker));
    menu.layer.show_sprite(n, 0, 0);
    menu.layer.show_sprite_keyed(n, 300, 200);
    Surface want = expected_screen(marker, {{n, 300, 200}});
    for (std::int32_t r = 0; r < side; ++r)
      for (std::int32_t c = 0; c < side; ++c) want.at(c, r) = rgb(strip().at(side * n + c, r));
    EXPECT_EQ(differing(menu.screen(), want), 0);
  }
  std::int64_t changed = 0;
  for (std::int32_t r = 0; r < side; ++r)
    for (std::int32_t c = 0; c < side; ++c) changed += strip().at(c, r) != strip().at(side + c, r);
  EXPECT_GT(changed, 0);
}

TEST_F(Spinners, TravelAndRotationFollowTheReferenceMotion) {
  // Four of globe 0's cycles: every globe turns at both edges several times, and the odd cycle
  // length puts the turns on even and odd frames alike.
  constexpr std::int64_t frames = 4 * 383 + 48;
  const auto shown = reference_frames(frames + 1);
  for (std::int64_t f = 1; f <= frames; ++f) {
    effects::draw_spinners(menu.program);
    const stage::State& s = menu.state();
    for (std::int32_t k = 0; k < 4; ++k) {
      SCOPED_TRACE(testing::Message() << "frame " << f << ", globe " << k);
      const auto i = static_cast<std::size_t>(k);
      // A globe's own coordinate is its screen x plus 48 per place in the train.
      ASSERT_EQ(s.spin_x[i], static_cast<float>(reference_x(f - 16 * k) + 48 * k));
      ASSERT_EQ(s.spin_direction[i], reference_moving_left(f - 16 * k) ? -4 : 4);
      ASSERT_EQ(s.spin_frame[i], shown[static_cast<std::size_t>(f)][i]);  // what the next frame shows
    }
  }
}

TEST_F(Spinners, TurningPointsAndWraps) {
  struct Case {
    std::int64_t frame;
    std::int32_t globe, screen_x, sprite;  // as drawn on that frame
  };
  // Screen x and sprites worked out by hand from the described motion, in frame order.
  const std::vector<Case> cases = {
      {1, 0, 3, 64},      {1, 1, -45, 128},   {1, 2, -93, 192},   {1, 3, -141, 248},  {2, 0, 6, 64},
      {3, 0, 9, 63},      {3, 3, -135, 247},  {127, 0, 381, 1},   {128, 0, 384, 1},   {129, 0, 387, 255},
      {190, 0, 570, 225}, {191, 0, 573, 224}, {192, 0, 573, 224}, {193, 0, 570, 225}, {207, 1, 573, 25},
      {208, 1, 573, 25},  {223, 2, 573, 81},  {224, 2, 573, 81},  {239, 3, 573, 129}, {240, 3, 573, 129},
      {253, 0, 390, 255}, {255, 0, 384, 0},   {257, 0, 378, 1},   {382, 0, 3, 63},    {383, 0, 0, 64},
      {384, 0, 3, 64},    {385, 0, 6, 63},    {399, 1, 0, 121},   {415, 2, 0, 177},   {431, 3, 0, 225},
      {574, 0, 573, 224}, {575, 0, 573, 223}, {766, 0, 0, 62},
  };
  std::int64_t f = 0;
  for (const Case& c : cases) {
    // The drawn place is the state the frame leaves; the sprite is the number it starts with.
    while (f < c.frame - 1) effects::draw_spinners(menu.program), ++f;
    const std::int32_t sprite = menu.state().spin_frame[static_cast<std::size_t>(c.globe)];
    if (f < c.frame) effects::draw_spinners(menu.program), ++f;
    const float x = menu.state().spin_x[static_cast<std::size_t>(c.globe)];
    EXPECT_EQ(x - 48.0f * static_cast<float>(c.globe), static_cast<float>(c.screen_x))
        << "frame " << c.frame << ", globe " << c.globe;
    EXPECT_EQ(sprite, c.sprite) << "frame " << c.frame << ", globe " << c.globe;
  }
}

TEST_F(Spinners, PictureOnChosenFrames) {
  // Frame 1 as described: globe 0 at (3, 336), 1 at (-45, 352), 2 at (-93, 336), 3 at (-141, 314).
  ReferenceBob bob;
  bob.next();
  EXPECT_EQ(bob.y(0), 336);
  EXPECT_EQ(bob.y(1), 352);
  EXPECT_EQ(bob.y(2), 336);
  EXPECT_EQ(bob.y(3), 314);

  const std::vector<std::int64_t> chosen = {1, 2, 3, 16, 17, 64, 129, 191, 192, 193, 255, 383, 384, 431, 432, 800};
  const auto shown = reference_frames(chosen.back());
  bob = ReferenceBob{};
  std::size_t next = 0;
  std::int32_t lowest = 480, highest = 0;
  for (std::int64_t f = 1; f <= chosen.back(); ++f) {
    bob.next();
    frame(marker);
    for (std::int32_t k = 0; k < 4; ++k) lowest = std::min(lowest, bob.y(k)), highest = std::max(highest, bob.y(k));
    if (f != chosen[next]) continue;
    ++next;
    SCOPED_TRACE(testing::Message() << "frame " << f);
    std::vector<Placement> globes;
    for (std::int32_t k = 0; k < 4; ++k)
      globes.push_back(
          {shown[static_cast<std::size_t>(f - 1)][static_cast<std::size_t>(k)], reference_x(f - 16 * k), bob.y(k)});
    EXPECT_EQ(differing(menu.screen(), expected_screen(marker, globes)), 0);
  }
  // The globes stay within rows 312..415, above the scroller.
  EXPECT_EQ(lowest, 312);
  EXPECT_EQ(highest, 352);
}

TEST_F(Spinners, BobTiesRoundToEven) {
  // Frames far into the menu (the phase is never reduced) on which a stored bob is exactly half
  // way between two rows. Rounding the unstored double instead, or rounding halves away from
  // zero, would give the row in the comment.
  struct Tie {
    std::int64_t frame;
    std::int32_t globe;
    float bob;
    std::int32_t y;
  };
  const std::vector<Tie> ties = {
      {321876, 3, 0.5f, 332},     // double 333, away from zero 333
      {912347, 3, -18.5f, 314},   // double 313, away from zero 313
      {960022, 2, 19.5f, 352},    // the even row is also the upper one
      {1003696, 1, -10.5f, 322},  // double 321, away from zero 321
  };
  ReferenceBob bob;
  std::int64_t f = 0;
  for (const Tie& t : ties) {
    SCOPED_TRACE(testing::Message() << "frame " << t.frame);
    while (f < t.frame - 1) bob.next(), ++f;
    stage::State& s = menu.state();
    s.spin_angle = bob.angle;
    // Only this globe visible, mid-screen, moving right: drawn at screen x 300.
    s.spin_frame = {no_sprite, no_sprite, no_sprite, no_sprite};
    s.spin_frame[static_cast<std::size_t>(t.globe)] = 100;
    s.spin_x[static_cast<std::size_t>(t.globe)] = static_cast<float>(297 + 48 * t.globe);
    s.spin_direction[static_cast<std::size_t>(t.globe)] = 4;
    frame();
    bob.next(), ++f;
    ASSERT_EQ(bob.bob(t.globe), t.bob);
    EXPECT_EQ(menu.state().spin_angle, bob.angle);
    EXPECT_EQ(differing(menu.screen(), expected_screen(0, {{100, 300, t.y}})), 0);
  }
}

TEST(SpinnersWithoutFrames, NothingIsDrawnAndTheMotionGoesOn) {
  MenuFixture menu;
  for (int f = 0; f < 10; ++f) {
    menu.layer.clear_screen(present::colour_from_pixel(marker));
    effects::draw_spinners(menu.program);
  }
  for (const std::uint32_t p : menu.screen().pixels) ASSERT_EQ(rgb(p), marker);
  EXPECT_EQ(menu.state().spin_x[0], 30.0f);
  EXPECT_EQ(menu.state().spin_frame[0], 59);
}

}  // namespace
