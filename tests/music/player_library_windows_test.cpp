// The player library as the Windows program carries it: the DLL built with the program, embedded in
// it and mapped from memory by its music layer (the PE loader with the system's own services).
// Without a sound device (Wine with its ALSA driver off, as the tests run) a tune is accepted and
// stays silent: the output's thread finds no device and ends, nothing renders the tune, so its
// levels read 0. With a device (this program's sound entry: Wine's ALSA driver writing to a file,
// PLAYER_TEST_SOUND_FILE) the tune is heard, its levels move, and releasing the mapping ends it.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which they need.
#include <mmsystem.h>
#include <psapi.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "assets/catalogue.h"
#include "music/embedded_player.h"
#include "music/playback.h"

namespace {

bool sound_device() { return waveOutGetNumDevs() > 0; }

// Where the sound device writes what it plays; empty when this run has no device to check.
std::filesystem::path sound_file() {
  const char* file = std::getenv("PLAYER_TEST_SOUND_FILE");
  return file != nullptr ? file : "";
}

std::uintmax_t sound_written() {
  std::error_code error;
  const auto size = std::filesystem::file_size(sound_file(), error);
  return error ? 0 : size;
}

// Peak of the 16-bit samples written so far.
int sound_peak() {
  std::ifstream file(sound_file(), std::ios::binary);
  const std::vector<char> bytes(std::istreambuf_iterator<char>(file), {});
  int highest = 0;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto sample = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[i]) | bytes[i + 1] << 8);
    highest = std::max(highest, std::abs(static_cast<int>(sample)));
  }
  return highest;
}

std::int32_t play(const music::TunePlayer& player, const char* tune, std::int32_t subsong) {
  const auto bytes = assets::asset_bytes(tune);
  return player.play(bytes.data(), static_cast<std::int32_t>(bytes.size()), subsong);
}

// The loudest channel level seen over `ms` milliseconds (sooner once one is above 0); every level
// read must lie in 0..15.
int loudest_level(const music::TunePlayer& player, int ms) {
  int loudest = 0;
  for (int waited = 0; waited < ms && loudest == 0; waited += 10) {
    for (int channel = 0; channel < 3; ++channel) {
      const int level = player.channel_level(channel);
      EXPECT_GE(level, 0);
      EXPECT_LE(level, 15);
      loudest = std::max(loudest, level);
    }
    Sleep(10);
  }
  return loudest;
}

void expect_silent_levels(const music::TunePlayer& player) {
  for (int channel = 0; channel < 3; ++channel) EXPECT_EQ(player.channel_level(channel), 0) << "channel " << channel;
}

class PlayerLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    player_ = music::map_player(music::embedded_player_image());
    ASSERT_NE(player_.module, nullptr) << player_.refusal;
    ASSERT_NE(player_.play, nullptr);
    ASSERT_NE(player_.channel_level, nullptr);
    ASSERT_NE(player_.set_volume, nullptr);
  }
  void TearDown() override { music::release_player(player_); }
  music::TunePlayer player_;
};

TEST_F(PlayerLibrary, RefusesWhatIsNotATuneAndStaysSilent) {
  EXPECT_TRUE(player_.refusal.empty());
  const std::vector<std::uint8_t> junk(512, 0x4e);
  EXPECT_LT(player_.play(junk.data(), static_cast<std::int32_t>(junk.size()), 0), 0);
  EXPECT_LT(player_.play(nullptr, 0, 0), 0);
  const auto tune = assets::asset_bytes("menu_tune");
  EXPECT_LT(player_.play(tune.data(), static_cast<std::int32_t>(tune.size()) / 2, 0), 0);  // cut short
  EXPECT_LT(play(player_, "menu_tune", 9), 0);                                             // no subsong 9
  expect_silent_levels(player_);
}

TEST_F(PlayerLibrary, WithoutASoundDeviceATuneIsAcceptedAndStaysSilent) {
  if (sound_device()) GTEST_SKIP() << "this system has a sound device";
  ASSERT_EQ(play(player_, "chooser_tune", 2), 0);
  player_.set_volume(100);
  EXPECT_EQ(loudest_level(player_, 500), 0) << "nothing should render a tune nobody hears";
  music::stop_tune(player_);
  expect_silent_levels(player_);
  // A new tune on the same mapping is accepted the same way.
  EXPECT_EQ(play(player_, "menu_tune", 0), 0);
  music::release_player(player_);  // with the tune still started
}

class PlayerLibraryWithSound : public PlayerLibrary {
 protected:
  void SetUp() override {
    if (sound_file().empty()) GTEST_SKIP() << "no sound file to check (PLAYER_TEST_SOUND_FILE)";
    ASSERT_TRUE(sound_device()) << "the sound entry's device did not come up";
    std::filesystem::remove(sound_file());
    PlayerLibrary::SetUp();
  }
};

TEST_F(PlayerLibraryWithSound, PlaysTheChooserTuneWithLevelsThenStops) {
  ASSERT_EQ(play(player_, "chooser_tune", 2), 0);
  player_.set_volume(100);
  EXPECT_GT(loudest_level(player_, 5000), 0);
  music::stop_tune(player_);
  expect_silent_levels(player_);
  EXPECT_GT(sound_peak(), 1000) << "nothing was heard";
}

TEST_F(PlayerLibraryWithSound, ReleasingAPlayingMappingEndsItsTune) {
  for (const char* tune : {"menu_tune", "chooser_tune"}) {
    SCOPED_TRACE(tune);
    if (player_.module == nullptr) player_ = music::map_player(music::embedded_player_image());
    std::filesystem::remove(sound_file());  // what the previous tune wrote
    ASSERT_EQ(play(player_, tune, 0), 0);
    // The device opens on the library's own thread; wait until it has played something.
    for (int i = 0; i < 500 && sound_written() == 0; ++i) Sleep(10);
    ASSERT_GT(sound_written(), 0u) << "no sound was written while the tune played";
    music::release_player(player_);  // the detach step ends the output's thread before the pages go
    const auto after_release = sound_written();
    Sleep(200);
    EXPECT_EQ(sound_written(), after_release) << "sound was still written after the release";
  }
}

// The process's memory as the system counts it: the committed private bytes of its address space
// (VirtualQuery over all of it: a range left committed shows here whether touched or not) and its
// page-file usage (GetProcessMemoryInfo: the commit charge on Windows; under Wine, which leaves
// PrivateUsage at 0, the resident anonymous memory).
struct MemoryUse {
  std::int64_t committed = 0;
  std::int64_t page_file = 0;
};

MemoryUse memory_use() {
  MemoryUse use;
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  auto* address = static_cast<std::uint8_t*>(system.lpMinimumApplicationAddress);
  MEMORY_BASIC_INFORMATION region;
  while (address < system.lpMaximumApplicationAddress && VirtualQuery(address, &region, sizeof region) != 0) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE)
      use.committed += static_cast<std::int64_t>(region.RegionSize);
    address = static_cast<std::uint8_t*>(region.BaseAddress) + region.RegionSize;
  }
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters);
  use.page_file = static_cast<std::int64_t>(counters.PagefileUsage);
  return use;
}

// Each mapping commits the whole image (its SizeOfImage, about 1.6 MB), starts the tune (a fresh
// emulated machine) and its output thread; the program maps twice, a user who switches modes
// more often. The first round loads the system's sound libraries and grows the heap to its
// working size, so the count starts after it.
TEST(PlayerLibraryMemory, TenMappingsAndReleasesLeaveTheProcessNoLarger) {
  const auto image = music::embedded_player_image();
  const auto round = [&] {
    music::TunePlayer player = music::map_player(image);
    ASSERT_NE(player.play, nullptr) << player.refusal;
    ASSERT_EQ(play(player, "chooser_tune", 2), 0);
    player.set_volume(100);
    Sleep(50);
    music::release_player(player);
  };
  round();
  const MemoryUse before = memory_use();
  for (int i = 0; i < 10; ++i) round();
  const MemoryUse after = memory_use();
  std::cout << "committed private: " << before.committed << " -> " << after.committed << " bytes ("
            << after.committed - before.committed << "); page-file usage: " << before.page_file << " -> "
            << after.page_file << " (" << after.page_file - before.page_file << ")\n";
  // Slack for the heap's own bookkeeping (a free list that moved, a page of it touched anew); far
  // below what one mapping left behind would cost (its image alone: over 1 MB), and below ten
  // leaked output buffers (16 KB each).
  constexpr std::int64_t slack = 128 * 1024;
  EXPECT_LE(after.committed - before.committed, slack);
  EXPECT_LE(after.page_file - before.page_file, slack);
}

}  // namespace
