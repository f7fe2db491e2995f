// The player library as the program carries it: mapped from memory, it plays our tunes on an
// SDL sound output of its own, reports channel levels, stops, and stops by itself when its
// mapping is released. Sound goes to SDL's disk driver, so what would be heard can be measured.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "assets/catalogue.h"
#include "music/embedded_player.h"
#include "music/playback.h"

namespace {

class PlayerLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    output_ = std::filesystem::temp_directory_path() / ("player_library_test_" + std::to_string(getpid()) + ".raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output_.c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove(output_); }

  // Peak of the 16-bit samples written so far.
  int peak() const {
    std::ifstream file(output_, std::ios::binary);
    std::vector<char> bytes(std::istreambuf_iterator<char>(file), {});
    int highest = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
      const auto sample = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[i]) | bytes[i + 1] << 8);
      highest = std::max(highest, std::abs(static_cast<int>(sample)));
    }
    return highest;
  }

  // Bytes of sound written so far (0 before the output has opened).
  std::uintmax_t output_size() const {
    std::error_code error;
    const auto size = std::filesystem::file_size(output_, error);
    return error ? 0 : size;
  }

  std::filesystem::path output_;
};

void wait_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TEST_F(PlayerLibrary, PlaysTheChooserTuneWithLevelsThenStops) {
  const auto image = music::embedded_player_image();
  ASSERT_FALSE(image.empty());
  music::TunePlayer player = music::map_player(image);
  ASSERT_NE(player.module, nullptr) << player.refusal;
  EXPECT_TRUE(player.refusal.empty());
  ASSERT_NE(player.play, nullptr);
  ASSERT_NE(player.channel_level, nullptr);
  ASSERT_NE(player.set_volume, nullptr);

  const auto tune = assets::asset_bytes("chooser_tune");
  ASSERT_EQ(player.play(tune.data(), static_cast<std::int32_t>(tune.size()), 2), 0);
  player.set_volume(100);
  int loudest_level = 0;
  for (int i = 0; i < 60; ++i) {
    for (int channel = 0; channel < 3; ++channel) {
      const int level = player.channel_level(channel);
      EXPECT_GE(level, 0);
      EXPECT_LE(level, 15);
      loudest_level = std::max(loudest_level, level);
    }
    wait_ms(10);
  }
  EXPECT_GT(loudest_level, 0);
  music::stop_tune(player);
  for (int channel = 0; channel < 3; ++channel) EXPECT_EQ(player.channel_level(channel), 0);
  EXPECT_GT(peak(), 1000);  // something was heard
  music::release_player(player);
}

TEST_F(PlayerLibrary, ReleasingAPlayingMappingEndsItsTune) {
  for (const char* name : {"menu_tune", "chooser_tune"}) {
    SCOPED_TRACE(name);
    std::filesystem::remove(output_);  // what the previous tune wrote
    music::TunePlayer player = music::map_player(music::embedded_player_image());
    ASSERT_NE(player.module, nullptr) << player.refusal;
    ASSERT_NE(player.play, nullptr);
    const auto tune = assets::asset_bytes(name);
    ASSERT_EQ(player.play(tune.data(), static_cast<std::int32_t>(tune.size()), 0), 0);
    // The output opens on the library's own thread; wait until it has written something.
    for (int i = 0; i < 200 && output_size() == 0; ++i) wait_ms(10);
    ASSERT_GT(output_size(), 0u) << "no sound was written while the tune played";
    music::release_player(player);  // the finaliser joins the audio thread before the pages go
    const auto after_release = output_size();
    wait_ms(150);
    EXPECT_EQ(output_size(), after_release) << "sound was still written after the release";
  }
}

TEST_F(PlayerLibrary, RefusesWhatIsNotATuneAndStaysSilent) {
  music::TunePlayer player = music::map_player(music::embedded_player_image());
  ASSERT_NE(player.play, nullptr);
  const std::vector<std::uint8_t> junk(512, 0x4e);
  EXPECT_LT(player.play(junk.data(), static_cast<std::int32_t>(junk.size()), 0), 0);
  EXPECT_LT(player.play(nullptr, 0, 0), 0);
  const auto tune = assets::asset_bytes("menu_tune");
  EXPECT_LT(player.play(tune.data(), static_cast<std::int32_t>(tune.size()) / 2, 0), 0);  // cut short
  EXPECT_LT(player.play(tune.data(), static_cast<std::int32_t>(tune.size()), 9), 0);      // no subsong 9
  for (int channel = 0; channel < 3; ++channel) EXPECT_EQ(player.channel_level(channel), 0);
}

// No usable sound output (ALSA asked for a device that does not exist, which is what a machine
// without a sound card looks like to it): the tune is accepted at once, nothing is printed, and
// stopping and releasing still work.
TEST_F(PlayerLibrary, WithoutASoundOutputItIsSilentAndQuiet) {
  setenv("SDL_AUDIODRIVER", "alsa", 1);
  setenv("AUDIODEV", "no_such_device", 1);
  music::TunePlayer player = music::map_player(music::embedded_player_image());
  ASSERT_NE(player.play, nullptr);
  const auto tune = assets::asset_bytes("chooser_tune");
  testing::internal::CaptureStderr();
  EXPECT_EQ(player.play(tune.data(), static_cast<std::int32_t>(tune.size()), 2), 0);
  wait_ms(300);
  music::stop_tune(player);
  music::release_player(player);
  const std::string printed = testing::internal::GetCapturedStderr();
  unsetenv("AUDIODEV");
  EXPECT_EQ(printed, "");
}

}  // namespace
