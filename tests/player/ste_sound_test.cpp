// The STE's DMA sound and microwire interface on their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dma_sound.h"
#include "machine.h"
#include "microwire.h"

namespace {

using player::DmaSound;
constexpr uint64_t kHz = player::kCpuHz;

void set_frame(DmaSound& d, uint32_t start, uint32_t end) {
  for (uint32_t i = 0; i < 3; ++i) {
    d.write(0x03 + 2 * i, uint8_t(start >> (16 - 8 * i)));
    d.write(0x0F + 2 * i, uint8_t(end >> (16 - 8 * i)));
  }
}

TEST(DmaSound, MonoFramePlaysOnceThenStops) {
  std::vector<uint8_t> ram(64);
  for (int i = 0; i < 8; ++i) ram[size_t(16 + i)] = uint8_t(i * 16);
  DmaSound d(kHz);
  d.reset();
  set_frame(d, 16, 24);
  d.write(0x21, 0x83);  // mono, 50066 Hz
  d.write(0x01, 0x01);  // play once
  EXPECT_TRUE(d.active());
  EXPECT_EQ(d.read(0x09) << 16 | d.read(0x0B) << 8 | d.read(0x0D), 16);
  std::vector<float> got;
  int guard = 0;
  while (d.active() && guard++ < 1000) {
    d.step(32, ram);
    if (got.empty() || got.back() != d.output()) got.push_back(d.output());
  }
  EXPECT_FALSE(d.active());
  EXPECT_EQ(d.read(0x01) & 1, 0) << "the play bit clears at the end";
  ASSERT_GE(got.size(), 8u);
  for (int i = 1; i < 8; ++i) EXPECT_FLOAT_EQ(got[size_t(i)], float(int8_t(uint8_t(i * 16))) / 128.0f);
  EXPECT_EQ(d.output(), 0.0f);
}

TEST(DmaSound, RepeatTakesTheNewRegistersAtTheNextFrame) {
  std::vector<uint8_t> ram(64);
  for (int i = 0; i < 4; ++i) ram[size_t(16 + i)] = 0x40, ram[size_t(32 + i)] = 0xC0;
  DmaSound d(kHz);
  d.reset();
  set_frame(d, 16, 20);
  d.write(0x21, 0x83);
  d.write(0x01, 0x03);
  set_frame(d, 32, 36);  // written while the first frame plays
  uint64_t frames = 0;
  std::vector<float> outs;
  for (int s = 0; s < 400; ++s) {
    frames += d.step(32, ram);
    outs.push_back(d.output());
  }
  EXPECT_GE(frames, 4u);
  EXPECT_TRUE(d.active());
  EXPECT_FLOAT_EQ(outs.front(), 0.0f);  // no sample fetched in the first step yet
  EXPECT_EQ(std::count(outs.begin(), outs.end(), 0.5f), std::count(outs.begin(), outs.begin() + 26, 0.5f))
      << "the first frame's samples only until it ended";
  EXPECT_FLOAT_EQ(outs.back(), -0.5f);
}

TEST(DmaSound, FrameEndsAtTheExactEndAddressAndStereoIsAveraged) {
  std::vector<uint8_t> ram(64);
  ram[16] = 0x40;
  ram[17] = 0x00;
  DmaSound d(kHz);
  d.reset();
  set_frame(d, 16, 18);
  d.write(0x21, 0x03);  // stereo
  d.write(0x01, 0x03);
  const uint64_t steps = d.steps_to_frame_end(32);
  EXPECT_EQ(steps, (2 * kHz + 32 * 50066 - 1) / (32 * 50066)) << "one byte pair, then the end shows";
  for (uint64_t i = 1; i < steps; ++i) ASSERT_FALSE(d.step(32, ram)) << i;
  EXPECT_TRUE(d.step(32, ram));
  d.write(0x01, 0);
  set_frame(d, 16, 18);
  d.write(0x01, 0x01);
  for (int s = 0; s < 6; ++s) d.step(32, ram);
  EXPECT_FLOAT_EQ(d.output(), 0.25f);  // (0x40 + 0) / 2
  // A frame set backwards runs on until its counter wraps round to the end address.
  d.write(0x01, 0);
  set_frame(d, 40, 20);
  d.write(0x01, 0x01);
  EXPECT_GT(d.steps_to_frame_end(32) * 32, 100 * kHz);
}

TEST(Microwire, CommandsSetTheMixerChipAndRegistersRotateWhileSending) {
  player::Microwire mw(kHz);
  mw.reset();
  EXPECT_DOUBLE_EQ(mw.ym_gain(), 1.0);
  struct Case {
    uint16_t data;
    int master, left, right, mixer;
  };
  const Case cases[] = {{0x04C0 | 30, 30, 20, 20, 1}, {0x0540 | 10, 30, 10, 20, 1}, {0x0500 | 5, 30, 10, 5, 1},
                        {0x0400 | 2, 30, 10, 5, 2},   {0x0400 | 0, 30, 10, 5, 0},   {0x0000 | 7, 30, 10, 5, 0}};
  uint64_t t = 0;
  for (const Case& c : cases) {
    mw.write_mask(0x07FF);
    mw.write_data(c.data, t);
    EXPECT_EQ(mw.master(), c.master) << std::hex << c.data;
    EXPECT_EQ(mw.left(), c.left);
    EXPECT_EQ(mw.right(), c.right);
    EXPECT_EQ(mw.mixer(), c.mixer);
    t += kHz;
  }
  // The same command under a mask that spreads its bits over the word.
  mw.write_mask(0xFFE0);
  mw.write_data(uint16_t((0x04C0 | 40) << 5), t);
  EXPECT_EQ(mw.master(), 40);
  // While sending, both registers read rotated; after 16 microseconds they are back.
  mw.write_mask(0x07FF);
  mw.write_data(0x04C0 | 40, t);
  EXPECT_EQ(mw.read_mask(t), 0x07FF);
  EXPECT_EQ(mw.read_mask(t + kHz / 1'000'000 * 4), uint16_t(0x07FF << 4 | 0x07FF >> 12));
  EXPECT_EQ(mw.read_mask(t + kHz / 1'000'000 * 16), 0x07FF);
  // Gains: master -80 + 2v dB, mixer 0 = YM at -12 dB, 2 = no YM.
  for (uint16_t command : {0x04C0 | 34, 0x0540 | 20, 0x0500 | 20, 0x0400 | 0}) mw.write_data(command, t);
  EXPECT_NEAR(mw.dma_gain(), std::pow(10.0, -12 / 20.0), 1e-9);
  EXPECT_NEAR(mw.ym_gain(), std::pow(10.0, -24 / 20.0), 1e-9);
  mw.write_data(0x0400 | 2, t);
  EXPECT_EQ(mw.ym_gain(), 0.0);
}

}  // namespace
