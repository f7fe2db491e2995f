// The menu effects in a headless run of the whole program: the presented menu frames show each
// effect as its own tests compute it, so the entry routine's start values and set-up order are right.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "app/program.h"
#include "backdrop_title_expected.h"
#include "effects/scroll_message.h"
#include "logo_expected.h"
#include "present/headless_platform.h"
#include "scroller_expected.h"

namespace {

using effects_test::decoded;
using effects_test::differing;
using effects_test::rgb;
using present::Surface;

// The whole program run headless: F2 in the chooser, Escape after the last wanted menu frame;
// returns the wanted menu frames as presented, by frame number.
std::map<std::int64_t, Surface> program_menu_frames(const std::set<std::int64_t>& wanted) {
  present::HeadlessPlatform platform;
  platform.press_key("chooser", 1, present::key_f2);
  platform.press_key("menu", *wanted.rbegin(), present::key_escape);
  std::map<std::int64_t, Surface> frames;
  platform.set_frame_observer([&](const std::string& phase, std::int64_t frame, const Surface& pixels) {
    if (phase == "menu" && wanted.contains(frame)) frames[frame] = pixels;
  });
  EXPECT_EQ(app::run_program(platform), 0);
  EXPECT_EQ(frames.size(), wanted.size());
  return frames;
}

namespace backdrop_title_in_the_program {
using namespace effects_test::backdrop_title;

// The whole program, headless: the title's corner of the presented menu frames, which no later
// effect covers, shows the title blended over the backdrop at each frame's opacity.
TEST(BackdropTitleProgram, MenuFramesShowThePulse) {
  const std::map<std::int64_t, std::uint32_t> shown = {{1, 255}, {2, 250}, {52, 0}, {53, 5}, {103, 250}};
  const Surface backdrop = decoded("menu_backdrop"), title = decoded("pulse_title");
  std::set<std::int64_t> wanted;
  for (const auto& [f, alpha] : shown) wanted.insert(f);
  auto frames = program_menu_frames(wanted);
  ASSERT_EQ(frames.size(), shown.size());
  for (const auto& [f, alpha] : shown) {
    SCOPED_TRACE(::testing::Message() << "menu frame " << f);
    const Surface want = expected_screen(backdrop, title, 0, alpha);
    EXPECT_EQ(differing(frames[f], want, 0, 0, title_width, title_height + 1), 0);
  }
}

}  // namespace backdrop_title_in_the_program

namespace logo_in_the_program {
using namespace effects_test::logo;

// The whole program, headless: the logo's rows of the presented menu frames hold the strips over
// the backdrop, for the window position of that frame (menu frame n draws position n - 1, and
// frame 742 starts the cycle again).
TEST(LogoProgram, MenuFramesShowTheRipplingLogo) {
  const std::map<std::int64_t, std::int32_t> positions = {{1, 0}, {13, 12}, {400, 399}, {741, 740}, {742, 0}};
  const Surface logo = decoded("menu_logo"), backdrop = decoded("menu_backdrop");
  const std::vector<std::int32_t> wave = wave_table();
  ASSERT_EQ(backdrop.height, 230);
  Surface ground(640, 480, 0);
  for (std::int32_t y = 0; y < backdrop.height; ++y)
    for (std::int32_t x = 0; x < backdrop.width; ++x) ground.at(x, y) = rgb(backdrop.at(x, y));

  std::set<std::int64_t> wanted;
  for (const auto& [f, position] : positions) wanted.insert(f);
  auto frames = program_menu_frames(wanted);
  ASSERT_EQ(frames.size(), positions.size());
  for (const auto& [f, position] : positions) {
    SCOPED_TRACE(::testing::Message() << "menu frame " << f);
    const Surface want = expected_screen(ground, logo, wave, position);
    EXPECT_EQ(differing(frames[f], want, 0, 53, 640, 187), 0);
  }
}

}  // namespace logo_in_the_program

namespace scroller_in_the_program {
using namespace effects_test::scroller;

TEST(ScrollerInTheProgram, MenuFramesCarryTheMessage) {
  // The whole program: the entry routine's start values and set-up order, seen on menu frames.
  // Frame n is drawn after n - 1 steps: x = -64 - 8 * ((n - 1) % 8), position (n - 1) / 8.
  const std::map<std::int64_t, std::pair<std::int32_t, std::int32_t>> views = {
      {1, {0, -64}}, {8, {0, -120}}, {9, {1, -64}}, {17, {2, -64}}, {161, {20, -64}}, {200, {24, -120}}};
  std::set<std::int64_t> wanted;
  for (const auto& [frame, view] : views) wanted.insert(frame);
  auto frames = program_menu_frames(wanted);
  stage::State built;
  effects::build_scroll_message(built);
  const std::string& message = built.scroll_message;
  ASSERT_EQ(frames.size(), views.size());
  for (const auto& [frame, view] : views)
    EXPECT_TRUE(rows_match(frames[frame], expected_rows(message, view.first, view.second, 0)))
        << "menu frame " << frame;
}

}  // namespace scroller_in_the_program

}  // namespace
