// The flash intro inside the whole program, headless: every frame against a model of the stripes
// drawn from the same seeded generator, the four-second limit by the tick count, and Escape.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/program.h"
#include "assets/catalogue.h"
#include "intro/flash_intro.h"
#include "present/bmp.h"
#include "present/random.h"
#include "timeline_platform.h"

using intro_test::Event;
using intro_test::TimelinePlatform;

namespace {

constexpr std::uint64_t ms = 1'000'000;  // headless clock ticks per millisecond

int run(TimelinePlatform& p) {
  p.inner.press_key("chooser", 1, present::key_f2);
  p.inner.press_key("menu", 1, present::key_escape);
  return app::run_program(p);
}

std::vector<Event> presents(const TimelinePlatform& p) {
  std::vector<Event> out;
  for (const Event& e : p.in_phase("flash"))
    if (e.kind == Event::Kind::present) out.push_back(e);
  return out;
}

bool all_black(const present::Surface& s) {
  return std::all_of(s.pixels.begin(), s.pixels.end(), [](std::uint32_t px) { return (px & 0xFFFFFF) == 0; });
}

// The canvas as the rules paint it: 49 full-width boxes a frame over what earlier frames left, each
// from four draws (top, blue, green, height), clipped at the bottom; the overlay's black pixels go
// over it at the top-left corner.
struct FlashModel {
  present::RandomSource random;
  present::Surface canvas{640, 480, 0};
  present::Picture overlay;

  explicit FlashModel(std::uint64_t seed) {
    random.seed(seed);
    auto decoded = present::decode_bmp(assets::asset_bytes("flash_overlay"));
    EXPECT_TRUE(decoded);
    if (decoded) overlay = std::move(*decoded.value);
  }
  std::int32_t draw(std::int32_t max) { return present::RandomSource::map_to_range(random.next_word(), max); }
  present::Surface next_frame() {
    for (int box = 0; box < 49; ++box) {
      const std::int32_t top = draw(480), blue = draw(170), green = draw(240), height = draw(30);
      const auto colour = static_cast<std::uint32_t>((160 << 16) | (green << 8) | blue);
      for (std::int32_t y = top; y < std::min(top + height, 480); ++y)
        for (std::int32_t x = 0; x < 640; ++x) canvas.at(x, y) = colour;
    }
    present::Surface screen = canvas;
    for (std::int32_t y = 0; y < overlay.height; ++y)
      for (std::int32_t x = 0; x < overlay.width; ++x)
        if (overlay.pixels[static_cast<std::size_t>(y * overlay.width + x)] == 0) screen.at(x, y) = 0;
    return screen;
  }
};

TEST(FlashIntro, EveryFrameMatchesTheStripesThenTheScreenTurnsBlack) {
  TimelinePlatform p;
  FlashModel model(p.random_seed());
  std::int64_t frames = 0, modelled = 0, mismatched_frames = 0;
  bool last_black = false;
  std::int64_t black_on_first = 0, overlay_black = 0;
  p.inner.set_frame_observer([&](const std::string& phase, std::int64_t frame, const present::Surface& s) {
    if (phase != "flash") return;
    frames = frame;
    last_black = all_black(s);
    if (last_black) return;  // the closing screen
    const present::Surface expected = model.next_frame();
    ++modelled;
    std::int64_t diff = 0;
    for (std::size_t i = 0; i < s.pixels.size(); ++i) diff += (s.pixels[i] & 0xFFFFFF) != expected.pixels[i];
    if (diff) ++mismatched_frames;
    if (frame == 1) {
      for (std::int32_t y = 0; y < 480; ++y) black_on_first += (s.at(600, y) & 0xFFFFFF) == 0;
      for (std::uint32_t px : model.overlay.pixels) overlay_black += px == 0;
    }
  });
  ASSERT_EQ(run(p), 0);
  EXPECT_EQ(mismatched_frames, 0);
  EXPECT_TRUE(last_black);
  // The first frame's canvas is black between its boxes (column 600 lies right of the lettering).
  EXPECT_GT(black_on_first, 0);
  EXPECT_GT(overlay_black, 1000);

  // Frames until the first closing test that finds more than 4000 ms since the start; the paced
  // frames put that at about 245.
  const std::vector<Event> shown = presents(p);
  ASSERT_EQ(static_cast<std::int64_t>(shown.size()), frames);
  const std::size_t stripes = shown.size() - 1;
  EXPECT_EQ(static_cast<std::size_t>(modelled), stripes);
  EXPECT_GE(stripes, 240u);
  EXPECT_LE(stripes, 250u);
  // The last stripe frame's closing test comes one pacing wait after it, just when the black
  // screen is presented.
  EXPECT_LE(shown[stripes - 1].time - shown[0].time, 4001 * ms);
  EXPECT_GT(shown[stripes].time - shown[0].time, 3999 * ms);
  EXPECT_EQ(p.inner.phases().back(), "menu");
}

TEST(FlashIntro, EscapeEndsTheProgramAfterTheCurrentFrame) {
  for (const std::int64_t frame : {1, 10}) {
    TimelinePlatform p;
    std::int64_t last_frame = 0;
    bool black_seen = false;
    p.inner.set_frame_observer([&](const std::string& phase, std::int64_t n, const present::Surface& s) {
      if (phase != "flash") return;
      last_frame = n;
      black_seen |= all_black(s);
    });
    p.inner.press_key("flash", frame, present::key_escape);
    EXPECT_EQ(run(p), 0);
    EXPECT_EQ(last_frame, frame);
    EXPECT_FALSE(black_seen);  // the closing screen is never shown
    EXPECT_EQ(p.inner.phases(), (std::vector<std::string>{"chooser", "boot", "flash"}));
  }
}

TEST(FlashIntro, AFrameLongerThanTheWholeIntroIsShownAlone) {
  TimelinePlatform p;
  p.on_event = [](TimelinePlatform& self, const Event& e) {
    if (e.phase == "flash" && e.text() == "present 1") self.inner.set_clock(self.inner.now() + 5000 * ms);
  };
  std::vector<bool> black;
  p.inner.set_frame_observer([&](const std::string& phase, std::int64_t, const present::Surface& s) {
    if (phase == "flash") black.push_back(all_black(s));
  });
  ASSERT_EQ(run(p), 0);
  EXPECT_EQ(black, (std::vector<bool>{false, true}));
}

TEST(FlashIntro, TickWrapDoesNotEndItEarly) {
  TimelinePlatform reference;
  ASSERT_EQ(run(reference), 0);
  // The boot takes about 7.6 s after the chooser: the 32-bit count wraps two seconds into the intro.
  TimelinePlatform p;
  p.inner.set_clock((std::uint64_t{1} << 32) * ms - 9700 * ms);
  ASSERT_EQ(run(p), 0);
  const std::vector<Event> a = presents(reference), b = presents(p);
  ASSERT_LT(b.front().time / ms, std::uint64_t{1} << 32);
  ASSERT_GT(b.back().time / ms, std::uint64_t{1} << 32);
  EXPECT_EQ(a.size(), b.size());
}

}  // namespace
