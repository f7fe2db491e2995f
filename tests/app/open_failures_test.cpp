// Every open the user depends on, failing in turn on a headless platform: the chooser's window and
// renderer, the 640x480 window and renderer, and full screen (refused depth, window or renderer),
// which falls back to the window before anything is reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "app/program.h"
#include "present/headless_platform.h"

using present::HeadlessPlatform;

namespace {

enum class Mode { none, full_screen, window };

struct Case {
  const char* name;
  Mode mode;
  std::int32_t depth;  // of the primary desktop
  std::vector<int> failing_windows;
  std::vector<int> failing_canvases;
  // Empty: the run reaches the menu and ends with Escape, code 0, printing nothing.
  const char* line;
};

const Case cases[] = {
    {"chooser window", Mode::none, 32, {1}, {}, "demomenu: cannot open the mode chooser's window: no luck\n"},
    {"chooser renderer", Mode::none, 32, {}, {1}, "demomenu: cannot open the mode chooser's renderer: no luck\n"},
    {"menu window", Mode::window, 32, {2}, {}, "demomenu: cannot open the 640x480 screen's window: no luck\n"},
    {"menu renderer", Mode::window, 32, {}, {2}, "demomenu: cannot open the 640x480 screen's renderer: no luck\n"},
    {"full-screen window falls back", Mode::full_screen, 32, {2}, {}, ""},
    {"full-screen renderer falls back", Mode::full_screen, 32, {}, {2}, ""},
    {"8-bit desktop falls back", Mode::full_screen, 8, {}, {}, ""},
    {"15-bit desktop falls back", Mode::full_screen, 15, {}, {}, ""},
    {"16-bit desktop stays full screen", Mode::full_screen, 16, {}, {}, ""},
    {"full screen and window", Mode::full_screen, 32, {2, 3}, {},
     "demomenu: cannot open the 640x480 screen's window: no luck; full screen failed first: full-screen window: "
     "no luck\n"},
    {"refused depth and window renderer", Mode::full_screen, 8, {}, {2},
     "demomenu: cannot open the 640x480 screen's renderer: no luck; full screen failed first: full screen: no pixel "
     "format for a depth of 8 bits\n"},
};

class OpenFailure : public testing::TestWithParam<Case> {};

TEST_P(OpenFailure, OneLineAndAnExitCodeOrTheWindowInstead) {
  const Case& c = GetParam();
  HeadlessPlatform platform;
  platform.set_displays({present::DisplayMode{0, 0, 1366, 768, c.depth, 60}});
  platform.set_audio_available(true);
  platform.set_failure_reason("no luck");
  for (int n : c.failing_windows) platform.fail_window_open(n);
  for (int n : c.failing_canvases) platform.fail_canvas_open(n);
  if (c.mode == Mode::full_screen) platform.press_key("chooser", 2, present::key_f1);
  if (c.mode == Mode::window) platform.press_key("chooser", 2, present::key_f2);
  platform.press_key("menu", 2, present::key_escape);

  testing::internal::CaptureStderr();
  const int code = app::run_program(platform);
  const std::string printed = testing::internal::GetCapturedStderr();

  EXPECT_EQ(printed, c.line);
  const bool fails = std::string(c.line).size() > 0;
  EXPECT_EQ(code, fails ? 1 : 0);
  // Nothing is left behind either way: no window, no screen, no sound output.
  EXPECT_FALSE(platform.canvas_open());
  for (const auto& w : platform.windows()) EXPECT_FALSE(w.open);
  EXPECT_EQ(platform.mixer(), nullptr);
  if (fails) {
    EXPECT_NE(platform.phase(), "menu");
    return;
  }
  // The menu ran, on the last window made: full screen only where nothing refused it.
  EXPECT_EQ(platform.phase(), "menu");
  EXPECT_EQ(platform.frames_in_phase(), 2);
  ASSERT_FALSE(platform.windows().empty());
  const auto& menu = platform.windows().back();
  const bool full = c.depth == 16 || (c.depth == 32 && c.failing_windows.empty() && c.failing_canvases.empty());
  EXPECT_EQ(menu.fullscreen, full);
  if (!full) {
    EXPECT_EQ(menu.request.width, 640);
    EXPECT_EQ(menu.request.height, 480);
    EXPECT_EQ(menu.request.x, (1366 - 640) / 2);
    EXPECT_TRUE(menu.topmost);
  }
}

INSTANTIATE_TEST_SUITE_P(EachPlace, OpenFailure, testing::ValuesIn(cases), [](const auto& info) {
  std::string name = info.param.name;
  std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
  return name;
});

}  // namespace
