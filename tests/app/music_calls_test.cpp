// The program's calls into the music player library, seen through a stand-in library that
// reports each call: which tune and subsong start when, the full volume, the levels that drive
// the chooser's bars, the stop on Escape and the releases that end each tune.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/program.h"
#include "assets/catalogue.h"
#include "present/headless_platform.h"

namespace {

std::vector<std::string> events;
const present::HeadlessPlatform* watched = nullptr;

}  // namespace

// The stand-in library binds this import to the test program when it is mapped.
extern "C" __attribute__((visibility("default"))) void record_player_event(const char* event) {
  const std::string phase = watched == nullptr ? "?" : watched->phase().empty() ? "start" : watched->phase();
  events.push_back(phase + ": " + event);
}

namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes& fake_player() {
  static const Bytes bytes = [] {
    std::ifstream file(FAKE_PLAYER, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
  }();
  return bytes;
}

std::string play_event(const char* phase, const char* tune, int subsong) {
  const auto bytes = assets::asset_bytes(tune);
  char text[128];
  std::snprintf(text, sizeof text, "%s: play %zu bytes subsong %d first %02x", phase, bytes.size(), subsong,
                bytes.empty() ? 0 : bytes[0]);
  return text;
}

std::vector<std::string> run(const std::function<void(present::HeadlessPlatform&)>& script) {
  events.clear();
  present::HeadlessPlatform platform;
  watched = &platform;
  script(platform);
  EXPECT_EQ(app::run_program(platform, fake_player()), 0);
  watched = nullptr;
  return events;
}

TEST(MusicCalls, ChooserTuneEndsWithItsMappingAndTheMenuTuneStartsAfterTheIntro) {
  ASSERT_FALSE(fake_player().empty()) << FAKE_PLAYER;
  const auto seen = run([](present::HeadlessPlatform& p) {
    p.press_key("chooser", 3, present::key_f2);
    p.press_key("menu", 5, present::key_escape);
  });
  const std::vector<std::string> expected = {
      play_event("start", "chooser_tune", 2),
      "start: volume 100",
      "chooser: release",
      play_event("flash", "menu_tune", 0),  // set up after the flash intro, before the first menu frame
      "flash: volume 100",
      "menu: release"};
  EXPECT_EQ(seen, expected);
}

TEST(MusicCalls, EscapeInTheChooserStopsTheTuneAndKeepsTheMappingToTheEnd) {
  const auto seen = run([](present::HeadlessPlatform& p) { p.press_key("chooser", 2, present::key_escape); });
  const std::vector<std::string> expected = {play_event("start", "chooser_tune", 2), "start: volume 100",
                                             "chooser: stop", "chooser: release"};
  EXPECT_EQ(seen, expected);
}

TEST(MusicCalls, TheChooserBarsShowTheTunesLevels) {
  // The stand-in reports levels 3, 4 and 5 while subsong 2 plays; silence shows no bars.
  std::vector<std::uint32_t> with_levels, silent;
  for (auto* frame : {&with_levels, &silent}) {
    present::HeadlessPlatform platform;
    platform.press_key("chooser", 1, present::key_escape);
    platform.set_frame_observer([&](const std::string& phase, std::int64_t n, const present::Surface& s) {
      if (phase == "chooser" && n == 1) *frame = s.pixels;
    });
    const Bytes nothing;
    app::run_program(platform, frame == &with_levels ? std::span<const std::uint8_t>(fake_player()) : nothing);
  }
  ASSERT_EQ(with_levels.size(), silent.size());
  EXPECT_NE(with_levels, silent);
}

TEST(MusicCalls, AMissingPlayerLeavesTheProgramSilentButRunning) {
  present::HeadlessPlatform platform;
  platform.press_key("chooser", 1, present::key_f1);
  platform.press_key("menu", 3, present::key_escape);
  const Bytes broken(64, 0x7f);
  EXPECT_EQ(app::run_program(platform, broken), 0);
  EXPECT_EQ(platform.phase(), "menu");
}

}  // namespace
