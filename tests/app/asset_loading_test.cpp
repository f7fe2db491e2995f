// Every embedded picture and sound loads through the presentation layer's own readers, with the
// size the program cuts its pieces from.
#include <gtest/gtest.h>

#include "assets/catalogue.h"
#include "present/bmp.h"
#include "present/headless_platform.h"
#include "present/layer.h"
#include "present/wav.h"

namespace {

struct PictureRow {
  const char* name;
  std::int32_t width, height;
  std::uint16_t bits;
};

const PictureRow pictures[] = {
    {"chooser_backdrop", 340, 120, 4},  {"small_font_sheet", 159, 96, 4}, {"flash_overlay", 562, 180, 1},
    {"boot_image_a", 639, 22, 4},       {"boot_image_b", 639, 27, 4},     {"boot_image_c", 640, 18, 1},
    {"boot_image_d", 639, 28, 1},       {"big_font_strip", 2944, 64, 24}, {"scroller_cap_left", 64, 64, 24},
    {"scroller_cap_right", 64, 64, 24}, {"spinner_strip", 16384, 64, 4},  {"menu_logo", 356, 135, 8},
    {"menu_backdrop", 640, 230, 4},     {"pulse_title", 311, 23, 4},      {"band_texture", 640, 58, 24},
    {"band_frame", 640, 63, 24},
};

TEST(AssetLoading, EveryPictureLoadsAsSpriteAndImage) {
  present::HeadlessPlatform platform;
  present::Layer layer(platform);
  const std::int32_t window = layer.open_window(-1, 0, 0, 640, 480, "", 0x80000003u);
  ASSERT_EQ(layer.open_windowed_screen(layer.window_handle(window), 0, 0, 640, 480), 1);
  std::int32_t id = 1;
  for (const auto& row : pictures) {
    SCOPED_TRACE(row.name);
    const auto bytes = assets::asset_bytes(row.name);
    const auto decoded = present::decode_bmp(bytes);
    ASSERT_TRUE(decoded) << decoded.error;
    EXPECT_EQ(decoded.value->width, row.width);
    EXPECT_EQ(decoded.value->height, row.height);
    EXPECT_EQ(decoded.value->source_bits, row.bits);
    EXPECT_EQ(layer.load_sprite(id, bytes, present::sprite_mode_quad), 1);
    EXPECT_EQ(layer.sprite_width(id), row.width);
    EXPECT_EQ(layer.load_image(id, bytes), 1);
    EXPECT_EQ(layer.image_width(id), row.width);
    ++id;
  }
}

TEST(AssetLoading, DriveSoundsDecode) {
  const std::pair<const char*, std::size_t> sounds[] = {{"drive_seek_sound", 12034}, {"drive_step_sound", 1887}};
  for (const auto& [name, samples] : sounds) {
    SCOPED_TRACE(name);
    const auto decoded = present::decode_wav(assets::asset_bytes(name));
    ASSERT_TRUE(decoded) << decoded.error;
    EXPECT_EQ(decoded.value->sample_rate, 44100u);
    EXPECT_EQ(decoded.value->samples.size(), samples);
  }
}

}  // namespace
