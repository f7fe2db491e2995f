// The whole program driven headless: every phase in order, and every way out through the entry
// routine's one shutdown.
#include <gtest/gtest.h>

#include <functional>

#include "app/program.h"
#include "assets/catalogue.h"
#include "intro/boot_simulation.h"
#include "intro/flash_intro.h"
#include "present/headless_platform.h"
#include "present/icon.h"
#include "stage/end_request.h"

using present::HeadlessPlatform;

namespace {

struct Outcome {
  int exit_code = -1;
  std::vector<std::string> phases;
  std::vector<HeadlessPlatform::WindowRecord> windows;
  std::int64_t last_phase_frames = 0;
  bool canvas_open_at_end = false;
  bool cursor_visible = true;
};

Outcome run(const std::function<void(HeadlessPlatform&)>& script) {
  HeadlessPlatform platform;
  script(platform);
  Outcome r;
  r.exit_code = app::run_program(platform);
  r.phases = platform.phases();
  r.windows = platform.windows();
  r.last_phase_frames = platform.frames_in_phase();
  r.canvas_open_at_end = platform.canvas_open();
  r.cursor_visible = platform.cursor_visible();
  return r;
}

const std::vector<std::string> all_phases = {"chooser", "boot", "flash", "menu"};

TEST(Spine, EscapeInTheChooser) {
  const Outcome r = run([](HeadlessPlatform& p) { p.press_key("chooser", 5, present::key_escape); });
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.phases, std::vector<std::string>{"chooser"});
  EXPECT_EQ(r.last_phase_frames, 5);
  ASSERT_EQ(r.windows.size(), 1u);
  EXPECT_EQ(r.windows[0].request.width, 340);
  EXPECT_EQ(r.windows[0].request.height, 120);
  EXPECT_TRUE(r.windows[0].request.borderless);
  EXPECT_EQ(r.windows[0].request.x, (1920 - 340) / 2);
  EXPECT_EQ(r.windows[0].request.y, (1080 - 120) / 2);
  EXPECT_TRUE(r.windows[0].topmost);
  EXPECT_FALSE(r.canvas_open_at_end);  // shutdown released the screen and window
  EXPECT_FALSE(r.windows[0].open);
}

TEST(Spine, WindowedPathThenEscapeInTheMenu) {
  const Outcome r = run([](HeadlessPlatform& p) {
    p.press_key("chooser", 3, present::key_f2);
    p.press_key("menu", 100, present::key_escape);
  });
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.phases, all_phases);
  EXPECT_EQ(r.last_phase_frames, 100);
  ASSERT_EQ(r.windows.size(), 2u);
  EXPECT_FALSE(r.windows[1].fullscreen);
  EXPECT_EQ(r.windows[1].request.width, 640);
  EXPECT_EQ(r.windows[1].request.height, 480);
  EXPECT_EQ(r.windows[1].request.x, (1920 - 640) / 2);  // centred, whatever position was given
  EXPECT_EQ(r.windows[1].request.y, (1080 - 480) / 2);
  EXPECT_TRUE(r.windows[1].topmost);
  EXPECT_FALSE(r.cursor_visible);
}

TEST(Spine, FullScreenPathThenEscapeInTheMenu) {
  const Outcome r = run([](HeadlessPlatform& p) {
    p.press_key("chooser", 1, present::key_f1);
    p.press_key("menu", 1, present::key_escape);
  });
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.phases, all_phases);
  ASSERT_EQ(r.windows.size(), 2u);
  EXPECT_TRUE(r.windows[1].fullscreen);
  EXPECT_FALSE(r.canvas_open_at_end);
}

TEST(Spine, FirstKeyOfAFrameWins) {
  // F1 and F2 in one frame: full screen. Escape with F2: the mode is taken and the chooser closes.
  const Outcome both = run([](HeadlessPlatform& p) {
    p.press_key("chooser", 2, present::key_f2);
    p.press_key("chooser", 2, present::key_f1);
    p.press_key("menu", 1, present::key_escape);
  });
  ASSERT_EQ(both.windows.size(), 2u);
  EXPECT_TRUE(both.windows[1].fullscreen);

  const Outcome with_escape = run([](HeadlessPlatform& p) {
    p.press_key("chooser", 2, present::key_escape);
    p.press_key("chooser", 2, present::key_f2);
  });
  EXPECT_EQ(with_escape.exit_code, 0);
  ASSERT_GE(with_escape.phases.size(), 2u);
  EXPECT_EQ(with_escape.phases[1], "boot");
}

TEST(Spine, CloseRequestsChangeNothing) {
  const Outcome r = run([](HeadlessPlatform& p) {
    p.request_close();
    p.press_key("chooser", 10, present::key_escape);
  });
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.last_phase_frames, 10);
}

// Escape in any phase ends the run the same way: code 0, and no screen, window or sound output
// left open.
TEST(Spine, EscapeInEveryPhaseShutsEverythingDown) {
  struct Case {
    std::string phase;
    std::int64_t frame;  // Escape goes down after it
  };
  const Case cases[] = {{"chooser", 2}, {"boot", 4}, {"flash", 3}, {"menu", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase);
    HeadlessPlatform platform;
    platform.set_audio_available(true);
    if (c.phase != "chooser") platform.press_key("chooser", 1, present::key_f2);
    platform.press_key(c.phase, c.frame, present::key_escape);
    EXPECT_EQ(app::run_program(platform), 0);
    EXPECT_EQ(platform.phase(), c.phase);
    EXPECT_FALSE(platform.canvas_open());
    for (const auto& w : platform.windows()) EXPECT_FALSE(w.open);
    EXPECT_EQ(platform.mixer(), nullptr);
  }
}

// A phase that sees Escape only asks for the end: the screen and window it drew on stay open until
// the entry routine closes them.
TEST(Spine, APhaseAskingForTheEndLeavesTheShutdownToTheEntryRoutine) {
  struct Case {
    const char* phase;
    void (*run)(stage::Program&);
    std::int64_t frame;
  };
  const Case cases[] = {{"boot", intro::run_boot_simulation, 4}, {"flash", intro::run_flash_intro, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase);
    HeadlessPlatform platform;
    present::Layer layer(platform);
    stage::Program program{layer, stage::State{}};
    constexpr std::int32_t window = 1;
    ASSERT_NE(layer.open_window(window, 0, 0, 640, 480, "", present::window_flag_borderless), 0);
    ASSERT_EQ(layer.open_windowed_screen(layer.window_handle(window), 0, 0, 640, 480), 1);
    platform.press_key(c.phase, c.frame, present::key_escape);
    EXPECT_THROW(c.run(program), stage::EndRequest);
    EXPECT_EQ(platform.frames_in_phase(), c.frame);
    EXPECT_TRUE(layer.screen_open());
    EXPECT_TRUE(platform.canvas_open());
    ASSERT_EQ(platform.windows().size(), 1u);
    EXPECT_TRUE(platform.windows()[0].open);
  }
}

TEST(Spine, MenuFramesArePacedAndMove) {
  HeadlessPlatform platform;
  platform.press_key("chooser", 1, present::key_f2);
  platform.press_key("menu", 120, present::key_escape);
  std::uint64_t first = 0, last = 0;
  std::int64_t unchanged = 0;
  std::vector<std::uint32_t> previous;
  platform.set_frame_observer([&](const std::string& phase, std::int64_t frame, const present::Surface& s) {
    if (phase != "menu") return;
    if (frame == 1) first = platform.now();
    last = platform.now();
    EXPECT_EQ(s.width, 640);
    EXPECT_EQ(s.height, 480);
    unchanged += s.pixels == previous;
    previous = s.pixels;
  });
  EXPECT_EQ(app::run_program(platform), 0);
  EXPECT_EQ(unchanged, 0);  // every effect moves on each frame
  // Frames are presented before their pacing wait: at least 118 whole periods of 1/61 s lie
  // between the first and the 120th frame.
  EXPECT_GE(last - first, 118 * (HeadlessPlatform::frequency / 61));
  EXPECT_LT(last - first, 119 * (HeadlessPlatform::frequency / 60));
}

TEST(AppIcon, EmbeddedIconDecodes) {
  const auto icon = present::decode_icon(assets::asset_bytes("app_icon"));
  ASSERT_TRUE(icon) << icon.error;
  EXPECT_EQ(icon.value->width, 32);
  EXPECT_EQ(icon.value->height, 32);
}

}  // namespace
