// The SDL backend itself, on SDL's dummy video driver and its disk audio driver: what the layer
// draws and plays must come out of the real backend, not just the headless one.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fixtures.h"
#include "present/deadline_sleep.h"
#include "present/layer.h"
#include "present/sdl_platform.h"

namespace {

std::unique_ptr<present::SdlPlatform> dummy_platform() {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  std::string error;
  auto platform = present::SdlPlatform::create(error);
  EXPECT_TRUE(platform) << error;
  return platform;
}

// The pacing's sleep never returns before its deadline, returns at once for one that has passed,
// and measures its margin on the first wait with room for it.
TEST(DeadlineSleep, ReturnsAtTheDeadlineNeverBefore) {
  present::DeadlineSleep sleep;
  const std::uint64_t passed = present::DeadlineSleep::now();
  sleep.wait_until(passed - 1'000'000);
  EXPECT_EQ(sleep.margin(), 0u);  // no room to measure before a deadline that has passed
  for (const std::uint64_t ahead : {20'000'000u, 1'000'000u, 30'000u}) {
    const std::uint64_t deadline = present::DeadlineSleep::now() + ahead;
    sleep.wait_until(deadline);
    EXPECT_GE(present::DeadlineSleep::now(), deadline);
  }
  EXPECT_GE(sleep.margin(), present::DeadlineSleep::min_margin);
  EXPECT_LE(sleep.margin(), present::DeadlineSleep::max_margin);
}

TEST(SdlBackend, WindowScreenAndFramesOnTheDummyDriver) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  auto platform = dummy_platform();
  ASSERT_TRUE(platform);
  present::Layer layer(*platform);
  EXPECT_GE(layer.examine_desktops(), 1);
  const std::int32_t id = layer.open_window(present::fresh_id, present::position_default, present::position_default,
                                            340, 120, "", 0x80000003u);
  ASSERT_NE(id, 0);
  ASSERT_EQ(layer.open_windowed_screen(layer.window_handle(id), 0, 0, 340, 120, 0, 0, 0, 2), 1);
  layer.set_window_topmost(id, 1);
  layer.show_cursor(false);
  ASSERT_EQ(layer.set_frame_rate(60), 1);
  for (int i = 0; i < 3; ++i) {
    layer.poll_window_event();
    layer.clear_screen(present::rgb(10, 20, 30));
    EXPECT_EQ(layer.flip_buffers(), 1);
  }
  EXPECT_FALSE(layer.key_pressed(present::key_escape));
  layer.close_window(id);
  layer.close_screen();
  EXPECT_FALSE(layer.screen_open());
}

TEST(SdlBackend, SoundEffectReachesTheAudioDevice) {
  const auto file = std::filesystem::temp_directory_path() / ("sdl_disk_audio_" + std::to_string(getpid()) + ".raw");
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "1", 1);
  {
    auto platform = dummy_platform();
    ASSERT_TRUE(platform);
    present::Layer layer(*platform);
    ASSERT_EQ(layer.init_sound(), 1);
    // 200 samples high, then 200 low: easy to find in the device's stream.
    std::vector<std::uint8_t> samples(400, 128 + 64);
    std::fill(samples.begin() + 200, samples.end(), 128 - 64);
    ASSERT_EQ(layer.load_sound(1, fixtures::wav(samples)), 1);
    ASSERT_EQ(layer.play_sound(1), 1);
    layer.delay_ms(300);
  }
  std::ifstream in(file, std::ios::binary);
  const std::vector<char> raw((std::istreambuf_iterator<char>(in)), {});
  std::filesystem::remove(file);
  std::vector<std::int16_t> stream(raw.size() / 2);
  std::memcpy(stream.data(), raw.data(), stream.size() * 2);
  const auto high = std::search_n(stream.begin(), stream.end(), 200, std::int16_t{64 * 256});
  ASSERT_NE(high, stream.end()) << "the sound never reached the device (" << stream.size() << " samples)";
  EXPECT_TRUE(std::all_of(high + 200, high + 400, [](std::int16_t s) { return s == -64 * 256; }));
}

// The sound output with no usable device (ALSA asked for one that does not exist, as on a
// machine without a sound card): accepted, silent, and nothing printed.
TEST(SdlBackend, WithoutASoundDeviceItIsSilentAndQuiet) {
  setenv("SDL_AUDIODRIVER", "alsa", 1);
  setenv("AUDIODEV", "no_such_device", 1);
  testing::internal::CaptureStderr();
  {
    auto platform = dummy_platform();
    ASSERT_TRUE(platform);
    present::Layer layer(*platform);
    EXPECT_EQ(layer.init_sound(), 1);
    ASSERT_EQ(layer.load_sound(1, fixtures::wav(std::vector<std::uint8_t>(400, 200))), 1);
    EXPECT_EQ(layer.play_sound(1), 1);
    layer.delay_ms(300);
  }
  const std::string printed = testing::internal::GetCapturedStderr();
  unsetenv("AUDIODEV");
  EXPECT_EQ(printed, "");
}

}  // namespace
