// The two embedded tunes as blocks: the packed header and sizes the program and the player rely
// on, and the SNDH file inside with its entry branches and tags.
#include <gtest/gtest.h>

#include <string>

#include "assets/catalogue.h"
#include "player/big_endian.h"
#include "player/sndh.h"
#include "tune_image.h"

namespace {

using tunes_test::TuneRow;

class TuneBlock : public testing::TestWithParam<TuneRow> {};

TEST_P(TuneBlock, IcePackedWithHeaderSizeEqualToBlockSize) {
  const TuneRow row = GetParam();
  const auto block = assets::asset_bytes(row.name);
  ASSERT_EQ(block.size(), row.packed_bytes);
  EXPECT_EQ(std::string(block.begin(), block.begin() + 4), "ICE!");
  EXPECT_EQ(player::be32(block, 4), row.packed_bytes);
  EXPECT_EQ(player::be32(block, 8), row.unpacked_bytes);
  EXPECT_EQ(tunes_test::unpacked_tune(row.name).size(), row.unpacked_bytes);
}

TEST_P(TuneBlock, UnpacksToAnSndhFileWithThreeEntryBranches) {
  const TuneRow row = GetParam();
  const auto sndh = tunes_test::unpacked_tune(row.name);
  ASSERT_EQ(sndh.size(), row.unpacked_bytes);
  EXPECT_EQ(std::string(sndh.begin() + 12, sndh.begin() + 16), "SNDH");
  const auto header = player::read_sndh_header(sndh);
  ASSERT_TRUE(header) << header.error;
  // INIT, EXIT and PLAY: BRA.W to code past the header, inside the file.
  for (std::uint32_t slot : {0u, 4u, 8u}) {
    EXPECT_EQ(player::be16(sndh, slot), 0x6000) << "slot " << slot;
    const std::uint32_t target = slot + 2 + std::uint32_t(std::int16_t(player::be16(sndh, slot + 2)));
    EXPECT_GE(target, header.value->header_end) << "slot " << slot;
    EXPECT_LT(target, sndh.size()) << "slot " << slot;
    EXPECT_EQ(target % 2, 0u) << "slot " << slot;
  }
}

TEST_P(TuneBlock, CarriesTextTagsTimerCAtFiftyHertzAndItsSubtuneCount) {
  const TuneRow row = GetParam();
  const auto sndh = tunes_test::unpacked_tune(row.name);
  const auto header = player::read_sndh_header(sndh);
  ASSERT_TRUE(header) << header.error;
  const player::SndhInfo& info = *header.value;
  EXPECT_FALSE(info.title.empty());
  EXPECT_FALSE(info.composer.empty());
  EXPECT_FALSE(info.ripper.empty());
  EXPECT_FALSE(info.converter.empty());
  EXPECT_EQ(info.timer, player::ReplayTimer::c);
  EXPECT_EQ(info.replay_hz, 50);
  EXPECT_EQ(info.subsong_count, row.subsongs);
  EXPECT_TRUE(info.has_end_tag);

  // The tags as written: "TC50" and "##nn" with their terminators, HDNS at an even offset.
  const std::string head(sndh.begin(), sndh.begin() + info.header_end);
  const std::string count = (row.subsongs < 10 ? "##0" : "##") + std::to_string(row.subsongs);
  EXPECT_NE(head.find(std::string("TC50") + '\0'), std::string::npos);
  EXPECT_NE(head.find(count + '\0'), std::string::npos);
  for (const char* tag : {"TITL", "COMM", "RIPP", "CONV"}) EXPECT_NE(head.find(tag), std::string::npos) << tag;
  const size_t end_tag = std::string(sndh.begin(), sndh.end()).find("HDNS");
  ASSERT_NE(end_tag, std::string::npos);
  EXPECT_EQ(end_tag % 2, 0u);
}

INSTANTIATE_TEST_SUITE_P(Tunes, TuneBlock, testing::Values(tunes_test::chooser_tune, tunes_test::menu_tune),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
