// The STE's DMA sound and microwire interface on their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "player/dma_sound.h"
#include "player/machine.h"
#include "player/microwire.h"
#include "player/sound_output.h"
#include "signal.h"

namespace {

using player::DmaSound;
constexpr std::uint64_t hz = player::cpu_hz;

void set_frame(DmaSound& d, std::uint32_t start, std::uint32_t end) {
  for (std::uint32_t i = 0; i < 3; ++i) {
    d.write(0x03 + 2 * i, std::uint8_t(start >> (16 - 8 * i)));
    d.write(0x0F + 2 * i, std::uint8_t(end >> (16 - 8 * i)));
  }
}

TEST(DmaSound, MonoFramePlaysOnceThenStops) {
  std::vector<std::uint8_t> ram(64);
  for (int i = 0; i < 8; ++i) ram[size_t(16 + i)] = std::uint8_t(i * 16);
  DmaSound d(hz);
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
  for (int i = 1; i < 8; ++i) EXPECT_FLOAT_EQ(got[size_t(i)], float(std::int8_t(std::uint8_t(i * 16))) / 128.0f);
  EXPECT_EQ(d.output(), 0.0f);
}

TEST(DmaSound, RepeatTakesTheNewRegistersAtTheNextFrame) {
  std::vector<std::uint8_t> ram(64);
  for (int i = 0; i < 4; ++i) ram[size_t(16 + i)] = 0x40, ram[size_t(32 + i)] = 0xC0;
  DmaSound d(hz);
  d.reset();
  set_frame(d, 16, 20);
  d.write(0x21, 0x83);
  d.write(0x01, 0x03);
  set_frame(d, 32, 36);  // written while the first frame plays
  std::uint64_t frames = 0;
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
  std::vector<std::uint8_t> ram(64);
  ram[16] = 0x40;
  ram[17] = 0x00;
  DmaSound d(hz);
  d.reset();
  set_frame(d, 16, 18);
  d.write(0x21, 0x03);  // stereo
  d.write(0x01, 0x03);
  const std::uint64_t steps = d.steps_to_frame_end(32);
  EXPECT_EQ(steps, (2 * hz + 32 * 50066 - 1) / (32 * 50066)) << "one byte pair, then the end shows";
  for (std::uint64_t i = 1; i < steps; ++i) ASSERT_FALSE(d.step(32, ram)) << i;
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
  EXPECT_GT(d.steps_to_frame_end(32) * 32, 100 * hz);
}

TEST(Microwire, CommandsSetTheMixerChipAndRegistersRotateWhileSending) {
  player::Microwire mw(hz);
  mw.reset();
  EXPECT_DOUBLE_EQ(mw.ym_gain(), 1.0);
  struct Case {
    std::uint16_t data;
    int master, left, right, mixer;
  };
  const Case cases[] = {{0x04C0 | 30, 30, 20, 20, 1}, {0x0540 | 10, 30, 10, 20, 1}, {0x0500 | 5, 30, 10, 5, 1},
                        {0x0400 | 2, 30, 10, 5, 2},   {0x0400 | 0, 30, 10, 5, 0},   {0x0000 | 7, 30, 10, 5, 0}};
  std::uint64_t t = 0;
  for (const Case& c : cases) {
    mw.write_mask(0x07FF);
    mw.write_data(c.data, t);
    EXPECT_EQ(mw.master(), c.master) << std::hex << c.data;
    EXPECT_EQ(mw.left(), c.left);
    EXPECT_EQ(mw.right(), c.right);
    EXPECT_EQ(mw.mixer(), c.mixer);
    t += hz;
  }
  // The same command under a mask that spreads its bits over the word.
  mw.write_mask(0xFFE0);
  mw.write_data(std::uint16_t((0x04C0 | 40) << 5), t);
  EXPECT_EQ(mw.master(), 40);
  // While sending, both registers read rotated; after 16 microseconds they are back.
  mw.write_mask(0x07FF);
  mw.write_data(0x04C0 | 40, t);
  EXPECT_EQ(mw.read_mask(t), 0x07FF);
  EXPECT_EQ(mw.read_mask(t + hz / 1'000'000 * 4), std::uint16_t(0x07FF << 4 | 0x07FF >> 12));
  EXPECT_EQ(mw.read_mask(t + hz / 1'000'000 * 16), 0x07FF);
  // Gains: master -80 + 2v dB, mixer 0 = YM at -12 dB, 2 = no YM.
  for (std::uint16_t command : {0x04C0 | 34, 0x0540 | 20, 0x0500 | 20, 0x0400 | 0}) mw.write_data(command, t);
  EXPECT_NEAR(mw.dma_gain(), std::pow(10.0, -12 / 20.0), 1e-9);
  EXPECT_NEAR(mw.ym_gain(), std::pow(10.0, -24 / 20.0), 1e-9);
  mw.write_data(0x0400 | 2, t);
  EXPECT_EQ(mw.ym_gain(), 0.0);
}

// The audio path on its own: a stereo DMA frame of 100 byte pairs (left +0.5 then -0.5, right
// -0.25 then +0.25: a 500.7 Hz square on each side, in opposite phase) and a sound chip tone.
struct AudioSetup {
  std::uint32_t mute = 0;
  std::vector<std::uint16_t> microwire = {};  // commands, sent under the mask $07FF
  std::uint32_t rate = 44100;
  int ym_level = 0;
  std::uint16_t ym_period = 284;
  bool dma = true;
};

std::vector<std::int16_t> render_audio(const AudioSetup& setup, int channels, double seconds) {
  std::vector<std::uint8_t> ram(512);
  for (size_t i = 0; i < 100; ++i) {
    const bool first_half = i < 50;
    ram[16 + 2 * i] = first_half ? 0x40 : 0xC0;
    ram[16 + 2 * i + 1] = first_half ? 0xE0 : 0x20;
  }
  player::SoundOutput out(hz);
  out.reset(0);
  out.set_rate(setup.rate);
  out.set_mute(setup.mute);
  out.microwire().write_mask(0x07FF);
  for (std::uint16_t command : setup.microwire) out.microwire().write_data(command, 0);
  out.update_gains();
  out.ym().write(0, std::uint8_t(setup.ym_period));
  out.ym().write(1, std::uint8_t(setup.ym_period >> 8));
  out.ym().write(7, 0xFE);
  out.ym().write(8, std::uint8_t(setup.ym_level));
  if (setup.dma) {
    set_frame(out.dma(), 16, 16 + 200);
    out.dma().write(0x21, 0x03);  // stereo, 50066 Hz
    out.dma().write(0x01, 0x03);
  }
  const size_t frames = size_t(seconds * setup.rate);
  std::vector<std::int16_t> got(frames * size_t(channels));
  size_t taken = 0;
  std::uint64_t t = 0;
  while (taken < frames) {
    t += 10'000;
    out.advance(t, ram);
    if (t < hz / 5) {  // the coupling capacitor settles first
      out.discard();
      continue;
    }
    taken += out.take(std::span(got).subspan(taken * size_t(channels)), channels, 1.0);
  }
  return got;
}

std::vector<std::int16_t> side(const std::vector<std::int16_t>& s, size_t which) {
  std::vector<std::int16_t> out;
  for (size_t i = which; i < s.size(); i += 2) out.push_back(s[i]);
  return out;
}

TEST(SoundOutput, DmaSoundIsStereoAndTheMicrowireActsOnEachSide) {
  const auto both = render_audio({}, 2, 0.3);
  const auto left = player_test::measure(side(both, 0)), right = player_test::measure(side(both, 1));
  EXPECT_NEAR(left.frequency, 50066.0 / 100, 0.5);
  EXPECT_NEAR(right.frequency, 50066.0 / 100, 0.5);
  EXPECT_GT(left.rms, 6000);
  EXPECT_NEAR(right.rms / left.rms, 0.5, 0.01);
  // Mono is the mean of the sides: here their difference, as they are in opposite phase.
  const auto mono = player_test::measure(render_audio({}, 1, 0.3));
  EXPECT_NEAR(mono.rms / left.rms, 0.25, 0.01);
  // Balance: left at -20 dB, right at -10 dB; the master volume at -20 dB on both.
  const auto balanced = render_audio({.microwire = {0x0540 | 10, 0x0500 | 15}}, 2, 0.3);
  EXPECT_NEAR(player_test::measure(side(balanced, 0)).rms / left.rms, 0.1, 0.002);
  EXPECT_NEAR(player_test::measure(side(balanced, 1)).rms / right.rms, std::pow(10.0, -0.5), 0.005);
  const auto master = render_audio({.microwire = {0x04C0 | 30}}, 2, 0.3);
  EXPECT_NEAR(player_test::measure(side(master, 0)).rms / left.rms, 0.1, 0.002);
  // Muted, DMA sound leaves nothing.
  for (std::int16_t v : render_audio({.mute = player::SoundOutput::mute_dma}, 2, 0.1)) ASSERT_EQ(v, 0);
}

TEST(SoundOutput, TheSoundChipIsOnBothSidesAndMonoIsExactlyIt) {
  const auto stereo = render_audio({.ym_level = 15, .dma = false}, 2, 0.2);
  const auto mono = render_audio({.ym_level = 15, .dma = false}, 1, 0.2);
  EXPECT_EQ(side(stereo, 0), side(stereo, 1));
  EXPECT_EQ(side(stereo, 0), mono);
  EXPECT_NEAR(player_test::measure(mono).frequency, double(hz) / 32 / (2 * 284), 0.5);
  // Channel A muted: silence, though the chip plays on.
  for (std::int16_t v : render_audio({.mute = 1, .ym_level = 15, .dma = false}, 2, 0.1)) ASSERT_EQ(v, 0);
  EXPECT_GT(player_test::measure(render_audio({.mute = 6, .ym_level = 15, .dma = false}, 1, 0.1)).rms, 5000);
}

TEST(SoundOutput, OtherRatesKeepPitchAndLevel) {
  const auto reference = player_test::measure(render_audio({.ym_level = 15, .dma = false}, 1, 0.3));
  for (std::uint32_t rate : {8000u, 22050u, 48000u, 96000u}) {
    const auto m = player_test::measure(render_audio({.rate = rate, .ym_level = 15, .dma = false}, 1, 0.3), rate);
    EXPECT_NEAR(m.frequency, reference.frequency, 0.5) << rate;
    EXPECT_NEAR(m.rms / reference.rms, 1.0, 0.05) << rate;
  }
}

TEST(SoundOutput, ToneControlsBoostAndCut) {
  struct Case {
    std::uint16_t command;
    std::uint16_t period;  // 2500: 50 Hz; 16: 7.8 kHz
    double low, high;      // the rms ratio to the flat setting
  };
  const Case cases[] = {
      {0x0440 | 12, 2500, 2.5, 4.5},  // bass +12 dB
      {0x0440 | 0, 2500, 0.2, 0.5},   // bass -12 dB
      {0x0480 | 0, 16, 0.3, 0.8},     // treble -12 dB (the corner lies above the tone)
      {0x0480 | 12, 16, 1.3, 3.5},    // treble +12 dB
      {0x0440 | 12, 16, 0.9, 1.1},    // bass leaves the high tone alone
  };
  for (const Case& c : cases) {
    const double flat =
        player_test::measure(render_audio({.ym_level = 13, .ym_period = c.period, .dma = false}, 1, 0.3)).rms;
    const auto toned =
        render_audio({.microwire = {c.command}, .ym_level = 13, .ym_period = c.period, .dma = false}, 2, 0.3);
    const double ratio = player_test::measure(side(toned, 0)).rms / flat;
    EXPECT_GT(ratio, c.low) << std::hex << c.command;
    EXPECT_LT(ratio, c.high) << std::hex << c.command;
  }
}

}  // namespace

// The fast way holds complete outputs back to filter them in runs: a tone control changed while
// some wait must still act only from its own moment on, as in the reference way.
TEST(SoundOutput, ToneControlChangeActsFromItsMomentInBothWays) {
  auto render = [](bool reference) {
    std::vector<std::uint8_t> ram(16);
    player::SoundOutput out(hz);
    out.reset(0);
    out.set_reference(reference);
    out.microwire().write_mask(0x07FF);
    out.ym().write(0, 16);  // 7.8 kHz
    out.ym().write(7, 0xFE);
    out.ym().write(8, 13);
    std::vector<std::int16_t> got(2 * 44100 / 5);
    size_t taken = 0;
    std::uint64_t t = 0;
    bool changed = false;
    while (taken < got.size() / 2) {
      t += 3'000;  // short advances: outputs complete between takes and wait
      out.advance(t, ram);
      if (!changed && t >= hz / 10) {
        out.microwire().write_data(0x0480 | 12, t);  // treble +12 dB
        out.update_gains();
        changed = true;
      }
      if (t % 60'000 == 0) taken += out.take(std::span(got).subspan(2 * taken), 2, 1.0);
    }
    return got;
  };
  const std::vector<std::int16_t> fast = render(false), exact = render(true);
  // The two ways differ by where a change's step lands between the exact way's kernel phases:
  // about 1 LSB RMS on this loud high tone, 2.3 once its treble is boosted. Filtering the waiting
  // outputs with the new setting shows as hundreds.
  double sum = 0;
  for (size_t i = 0; i < fast.size(); ++i) sum += std::pow(double(fast[i]) - double(exact[i]), 2);
  EXPECT_LT(std::sqrt(sum / double(fast.size())), 3.0);
}
