// The disk boot simulation inside the whole program, headless: what is presented, played and slept
// when, by the headless clock, and where Escape ends it.
#include <gtest/gtest.h>

#include "app/program.h"
#include "assets/catalogue.h"
#include "intro/boot_simulation.h"
#include "present/bmp.h"
#include "timeline_platform.h"

using intro_test::Event;
using intro_test::TimelinePlatform;

namespace {

constexpr std::uint64_t ms = 1'000'000;  // headless clock ticks per millisecond
constexpr std::uint32_t white = 0xFFFFFF;
constexpr std::uint32_t green = 0x008400;  // red 0, green 132, blue 0

// Runs the program with F2 in the chooser and Escape on the first menu frame; `arrange` may add
// keys or hooks first. Returns the exit code.
int run(TimelinePlatform& p, const std::function<void(TimelinePlatform&)>& arrange = {}) {
  p.inner.press_key("chooser", 1, present::key_f2);
  p.inner.press_key("menu", 1, present::key_escape);
  if (arrange) arrange(p);
  return app::run_program(p);
}

std::vector<std::string> texts(const std::vector<Event>& events) {
  std::vector<std::string> out;
  for (const Event& e : events) out.push_back(e.text());
  return out;
}

// What the boot phase does, in order, when nothing stops it.
std::vector<std::string> full_sequence() {
  std::vector<std::string> s = {"phase boot", "present 1", "present 2", "sound 1", "present 3",
                                "present 4",  "sound 2",   "sleep 400", "sound 2", "sleep 400"};
  for (int i = 0; i < 10; ++i) s.push_back("sound 1");
  return s;
}

TEST(BootSimulation, ScreensSoundsAndWaitsInOrder) {
  TimelinePlatform p({intro::drive_step_sound, intro::drive_seek_sound});
  ASSERT_EQ(run(p), 0);
  const std::vector<Event> boot = p.in_phase("boot");
  // The step sound 11 times, the seek sound twice, no other sleep.
  ASSERT_EQ(texts(boot), full_sequence());
  const auto gap = [&](std::size_t from, std::size_t to) { return boot[to].time - boot[from].time; };
  // Each polled wait lasts more than its length and ends within the millisecond after.
  EXPECT_GT(gap(1, 2), 1000 * ms);
  EXPECT_LT(gap(1, 2), 1002 * ms);
  // The green screen's wait follows that frame's pacing wait (frames 2 and 3 came back to back).
  EXPECT_GT(gap(4, 5), 800 * ms + 1000 * ms / 61);
  EXPECT_LT(gap(4, 5), 802 * ms + 1000 * ms / 61);
  EXPECT_GT(gap(5, 6), 1900 * ms);
  EXPECT_LT(gap(5, 6), 1902 * ms);
  // The seek sounds are 400 ms of plain sleep apart, and so is the first step sound.
  EXPECT_EQ(gap(6, 8), 400 * ms);
  EXPECT_EQ(gap(8, 10), 400 * ms);
  for (std::size_t i = 10; i + 1 < boot.size(); ++i) {
    EXPECT_GT(gap(i, i + 1), 300 * ms) << i;
    EXPECT_LT(gap(i, i + 1), 302 * ms) << i;
  }
  // The last step wait runs before the flash intro begins.
  const std::vector<Event> flash = p.in_phase("flash");
  ASSERT_FALSE(flash.empty());
  EXPECT_GT(flash.front().time - boot.back().time, 300 * ms);
  EXPECT_LT(flash.front().time - boot.back().time, 302 * ms);
  // About seven and a half seconds in all, plus one frame's pacing.
  EXPECT_GT(flash.front().time - boot[1].time, 7500 * ms);
  EXPECT_LT(flash.front().time - boot[1].time, 7540 * ms);
}

present::Surface expected_screen(std::uint32_t ground,
                                 std::initializer_list<std::pair<const char*, std::int32_t>> pictures) {
  present::Surface s(640, 480, ground);
  for (const auto& [name, top] : pictures) {
    const auto pic = present::decode_bmp(assets::asset_bytes(name));
    EXPECT_TRUE(pic) << name;
    if (!pic) continue;
    for (std::int32_t y = 0; y < pic.value->height; ++y)
      for (std::int32_t x = 0; x < pic.value->width; ++x)
        s.at(x, top + y) = pic.value->pixels[static_cast<std::size_t>(y * pic.value->width + x)];
  }
  return s;
}

std::int64_t differing_pixels(const present::Surface& a, const present::Surface& b) {
  std::int64_t n = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) n += (a.pixels[i] & 0xFFFFFF) != (b.pixels[i] & 0xFFFFFF);
  return n;
}

TEST(BootSimulation, ScreensShowThePicturesOnTheirGround) {
  TimelinePlatform p;
  std::vector<present::Surface> frames;
  p.inner.set_frame_observer([&](const std::string& phase, std::int64_t, const present::Surface& s) {
    if (phase == "boot") frames.push_back(s);
  });
  ASSERT_EQ(run(p), 0);
  ASSERT_EQ(frames.size(), 4u);
  const present::Surface blank = expected_screen(white, {});
  const present::Surface green_screen = expected_screen(green, {{"boot_image_a", 0}, {"boot_image_b", 157}});
  const present::Surface white_screen = expected_screen(white, {{"boot_image_c", 0}, {"boot_image_d", 153}});
  EXPECT_EQ(differing_pixels(frames[0], blank), 0);
  EXPECT_EQ(differing_pixels(frames[1], blank), 0);  // the pictures are loaded, not yet shown
  EXPECT_EQ(differing_pixels(frames[2], green_screen), 0);
  EXPECT_EQ(differing_pixels(frames[3], white_screen), 0);
  // The pictures carry lettering, and the 639-pixel-wide ones leave the last column in the ground.
  EXPECT_GT(differing_pixels(green_screen, expected_screen(green, {})), 1000);
  EXPECT_GT(differing_pixels(white_screen, blank), 1000);
  for (std::int32_t y = 0; y < 480; ++y) EXPECT_EQ(frames[2].at(639, y) & 0xFFFFFF, green) << y;
}

// Escape reaches the program when the `occurrence`-th boot event reading `trigger` is recorded.
struct EscapeCase {
  const char* name;
  const char* trigger;
  int occurrence;
  bool held;                // down for good, or tapped (down and up before the next look)
  std::size_t events_kept;  // how much of the full boot sequence happens
};

const EscapeCase escape_cases[] = {
    // The first two waits test no key: the end comes at the first test of the 1900 ms wait.
    {"held through the first waits", "present 1", 1, true, 6},
    {"tapped in the 800 ms wait", "present 3", 1, false, 6},
    {"at the start of the 1900 ms wait", "present 4", 1, false, 6},
    // The plain sleeps see nothing; the first step wait ends it after its sound has started.
    {"in the first sleep", "sleep 400", 1, false, 11},
    {"in the second sleep", "sleep 400", 2, false, 11},
    {"in the first step wait", "sound 1", 2, false, 11},
    {"in the fifth step wait", "sound 1", 6, false, 15},
    {"in the last step wait", "sound 1", 11, false, 20},
};

TEST(BootSimulation, EscapeEndsTheProgramOnlyWhereTested) {
  // The run without Escape, for the times.
  TimelinePlatform reference({intro::drive_step_sound, intro::drive_seek_sound});
  ASSERT_EQ(run(reference), 0);
  const std::vector<Event> full = reference.in_phase("boot");

  for (const EscapeCase& c : escape_cases) {
    SCOPED_TRACE(c.name);
    TimelinePlatform p({intro::drive_step_sound, intro::drive_seek_sound});
    int seen = 0;
    const int code = run(p, [&](TimelinePlatform& t) {
      t.on_event = [&](TimelinePlatform& self, const Event& e) {
        if (e.phase != "boot" || e.text() != c.trigger || ++seen != c.occurrence) return;
        self.inject_key(present::key_escape, true);
        if (!c.held) self.inject_key(present::key_escape, false);
      };
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(p.inner.phases(), (std::vector<std::string>{"chooser", "boot"}));
    const std::vector<Event> boot = p.in_phase("boot");
    ASSERT_EQ(boot.size(), c.events_kept);
    for (std::size_t i = 0; i < boot.size(); ++i) {
      EXPECT_EQ(boot[i].text(), full[i].text()) << i;
      EXPECT_EQ(boot[i].time, full[i].time) << i;  // no wait was cut short
    }
    // Ended at the first test after the last event kept, with the menu screen still open.
    EXPECT_LT(p.inner.now() - boot.back().time, 1 * ms);
  }
}

TEST(BootSimulation, EscapeWithF2InTheChooserEndsAtTheFirstTest) {
  TimelinePlatform p;
  p.inner.press_key("chooser", 2, present::key_escape);
  p.inner.press_key("chooser", 2, present::key_f2);
  ASSERT_EQ(app::run_program(p), 0);
  EXPECT_EQ(p.inner.phases(), (std::vector<std::string>{"chooser", "boot"}));
  EXPECT_EQ(p.in_phase("boot").back().text(), "present 4");
  ASSERT_EQ(p.inner.windows().size(), 2u);
  EXPECT_FALSE(p.inner.windows()[1].fullscreen);
}

TEST(BootSimulation, TickWrapDoesNotDisturbTheWaits) {
  TimelinePlatform reference({intro::drive_step_sound, intro::drive_seek_sound});
  ASSERT_EQ(run(reference), 0);
  // The 32-bit millisecond count wraps about two seconds into the sequence, in the 1900 ms wait.
  TimelinePlatform p({intro::drive_step_sound, intro::drive_seek_sound});
  p.inner.set_clock((std::uint64_t{1} << 32) * ms - 2000 * ms);
  ASSERT_EQ(run(p), 0);
  const std::vector<Event> a = reference.in_phase("boot"), b = p.in_phase("boot");
  ASSERT_EQ(texts(a), texts(b));
  ASSERT_LT(b[5].time / ms, std::uint64_t{1} << 32);  // the wrap falls after the last screen...
  ASSERT_GT(b[6].time / ms, std::uint64_t{1} << 32);  // ...and before the first seek sound
  for (std::size_t i = 1; i < a.size(); ++i) EXPECT_EQ(b[i].time - b[i - 1].time, a[i].time - a[i - 1].time) << i;
}

}  // namespace
