// Every catalogue row: the embedded block has the format, dimensions and exact size listed,
// and keeps the layout rules of its format.
#include "assets/catalogue.h"
#include "picture_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using namespace assets_test;

// `bytes` is the size of the whole embedded block, headers and palette included. It follows from
// the other fields: `flash_overlay` at 1 bit has rows of 72 bytes, so 72 * 180 + 54 + 2 * 4 =
// 13,022.
struct PictureRow {
  const char* name;
  int bits, width, height;
  std::size_t bytes;
};

constexpr PictureRow picture_rows[] = {
    {"chooser_backdrop", 4, 340, 120, 20758}, {"small_font_sheet", 4, 159, 96, 7798},
    {"flash_overlay", 1, 562, 180, 13022},    {"boot_image_c", 1, 640, 18, 1502},
    {"boot_image_d", 1, 639, 28, 2302},       {"boot_image_a", 4, 639, 22, 7158},
    {"boot_image_b", 4, 639, 27, 8758},       {"big_font_strip", 24, 2944, 64, 565302},
    {"scroller_cap_left", 24, 64, 64, 12342}, {"scroller_cap_right", 24, 64, 64, 12342},
    {"spinner_strip", 4, 16384, 64, 524406},  {"menu_logo", 8, 356, 135, 49138},
    {"menu_backdrop", 4, 640, 230, 73718},    {"pulse_title", 4, 311, 23, 3706},
    {"band_texture", 24, 640, 58, 111414},    {"band_frame", 24, 640, 63, 121014},
};

class PictureLayout : public testing::TestWithParam<PictureRow> {};

// The size is asserted before parsing, so a misspelt or missing name stops here with an empty
// block rather than as a parse error. The palette must be full even if the drawing uses fewer
// colours: 16 entries at 4 bits, none at 24.
TEST_P(PictureLayout, MatchesItsCatalogueRow) {
  const PictureRow row = GetParam();
  const auto bytes = assets::asset_bytes(row.name);
  ASSERT_EQ(bytes.size(), row.bytes);
  std::string error;
  const auto picture = read_bmp(bytes, error);
  ASSERT_TRUE(picture) << error;
  EXPECT_EQ(picture->bits, row.bits);
  EXPECT_EQ(picture->width, row.width);
  EXPECT_EQ(picture->height, row.height);
  EXPECT_EQ(picture->palette.size(), row.bits == 24 ? 0u : 1u << row.bits);
}

// The row name becomes the test's name, so a new row needs a unique one made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(Catalogue, PictureLayout, testing::ValuesIn(picture_rows),
                         [](const auto& info) { return std::string(info.param.name); });

// `bytes` is `samples` plus the 44 bytes of headers, as in 12,034 + 44 = 12,078.
struct SoundRow {
  const char* name;
  std::size_t samples, bytes;
};

class SoundLayout : public testing::TestWithParam<SoundRow> {};

TEST_P(SoundLayout, IsTwoChunkEightBitMonoWithExactSampleCount) {
  const SoundRow row = GetParam();
  const auto bytes = assets::asset_bytes(row.name);
  ASSERT_EQ(bytes.size(), row.bytes);
  std::string error;
  const auto samples = read_wav(bytes, error);
  ASSERT_TRUE(samples) << error;
  EXPECT_EQ(samples->size(), row.samples);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, SoundLayout,
                         testing::Values(SoundRow{"drive_seek_sound", 12034, 12078},
                                         SoundRow{"drive_step_sound", 1887, 1931}),
                         [](const auto& info) { return std::string(info.param.name); });

// The sounds must be heard: they start and end at rest (no click) and actually move.
TEST(DriveSounds, StartAndEndSilentAndAreAudible) {
  for (const char* name : {"drive_seek_sound", "drive_step_sound"}) {
    std::string error;
    const auto samples = read_wav(assets::asset_bytes(name), error);
    ASSERT_TRUE(samples) << name << ": " << error;
    // Samples are unsigned 8-bit, so silence is the midpoint 128, not 0.
    EXPECT_EQ(samples->front(), 128) << name;
    EXPECT_EQ(samples->back(), 128) << name;
    const auto [lo, hi] = std::minmax_element(samples->begin(), samples->end());
    EXPECT_GT(*hi - *lo, 100) << name;
  }
}

// The table is 826 signed 16-bit values stored high byte first, unlike the little-endian fields
// that `u16` reads, hence the shift written out in the loop.
TEST(WaveTable, HoldsTheRippleWithinItsRules) {
  const auto bytes = assets::asset_bytes("logo_wave_table");
  ASSERT_EQ(bytes.size(), 1652u);
  std::vector<int> v;
  for (std::size_t i = 0; i < bytes.size(); i += 2)
    v.push_back(static_cast<std::int16_t>((bytes[i] << 8) | bytes[i + 1]));
  ASSERT_EQ(v.size(), 826u);
  for (std::size_t j = 0; j < v.size(); ++j) {
    EXPECT_GE(v[j], 0) << j;
    EXPECT_LE(v[j], 118) << j;
    // The first value has no predecessor; without this guard `j - 1` would wrap round and index
    // outside the vector.
    if (j > 0) {
      EXPECT_LE(std::abs(v[j] - v[j - 1]), 5) << j;
    }
    // The table rests at 60 at both ends, up to 77 and from 665, so going from the last value back
    // to the first makes no jump.
    if (j <= 77 || j >= 665) {
      EXPECT_EQ(v[j], 60) << j;
    }
  }
  // The points the logo's motion is described by: the first move, the full swings.
  EXPECT_EQ(v[78], 61);
  EXPECT_EQ(v[330], 118);
  EXPECT_EQ(v[369], 0);
  EXPECT_EQ(v[409], 118);
}

// The block is a 6-byte directory, one 16-byte entry and the image. The 744 image bytes are a
// 40-byte header, 16 * 4 of palette, 32 rows of 16 colour bytes and 32 rows of 4 mask bytes: 40 +
// 64 + 512 + 128.
TEST(AppIcon, IsOneThirtyTwoPixelSixteenColourImage) {
  const auto bytes = assets::asset_bytes("app_icon");
  ASSERT_EQ(bytes.size(), 6u + 16u + 744u);
  EXPECT_EQ(u16(bytes, 0), 0u);
  EXPECT_EQ(u16(bytes, 2), 1u);  // icon
  EXPECT_EQ(u16(bytes, 4), 1u);  // one image
  EXPECT_EQ(bytes[6], 32);
  EXPECT_EQ(bytes[7], 32);
  EXPECT_EQ(bytes[8], 16);
  EXPECT_EQ(u16(bytes, 12), 4u);
  EXPECT_EQ(u32(bytes, 14), 744u);
  // The image starts right after the directory and its entry, 6 + 16 = 22, so the header fields
  // below are at 22 plus their offset in the header.
  EXPECT_EQ(u32(bytes, 18), 22u);
  // The image: a 40-byte header, colour rows and mask rows (hence height 64), 16 colours.
  EXPECT_EQ(u32(bytes, 22), 40u);
  EXPECT_EQ(u32(bytes, 26), 32u);
  EXPECT_EQ(u32(bytes, 30), 64u);
  EXPECT_EQ(u16(bytes, 36), 4u);
  EXPECT_EQ(u32(bytes, 38), 0u);
}

TEST(Block, EveryAssetLiesInOneContiguousBlockInOrder) {
  const auto block = assets::asset_block();
  // Starting from the block's own beginning holds the first asset to the same rule as the rest: no
  // overlap and at most 3 bytes of gap. The names must therefore come in storage order.
  const std::uint8_t* previous_end = block.data();
  for (std::string_view name : assets::asset_names()) {
    const auto bytes = assets::asset_bytes(name);
    ASSERT_FALSE(bytes.empty()) << name;
    EXPECT_GE(bytes.data(), previous_end) << name;
    EXPECT_LT(bytes.data() - previous_end, 4) << name << ": only alignment may lie between blocks";
    EXPECT_LE(bytes.data() + bytes.size(), block.data() + block.size()) << name;
    previous_end = bytes.data() + bytes.size();
  }
}

// A lookup needs the whole name in its exact case, and an unknown name gives an empty span, which
// the other tests rely on to notice a missing asset.
TEST(Block, UnknownOrPartialNamesGiveNothing) {
  for (const char* name : {"", "menu", "menu_logo.bmp", "MENU_LOGO", "menu_logo "})
    EXPECT_TRUE(assets::asset_bytes(name).empty()) << name;
}

}  // namespace
