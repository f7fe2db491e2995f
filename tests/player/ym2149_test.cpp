// The sound chip: registers, tone periods in rendered samples, levels against the measured
// table, the mixer, the noise generator, all sixteen envelope shapes, and the channel mix.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "player/machine.h"
#include "player/sound_output.h"
#include "player/ym2149.h"
#include "signal.h"

namespace {

using player::Ym2149;
constexpr double ym_hz = double(player::cpu_hz) / 4;
constexpr int mixer = 7;

// Steps the chip n times and returns channel c's DAC step after each.
std::vector<std::uint8_t> run(Ym2149& ym, int n, int c = 0) {
  std::vector<std::uint8_t> out;
  std::array<std::uint8_t, 3> dac{};
  for (int i = 0; i < n; ++i) {
    ym.step();
    ym.output(dac);
    out.push_back(dac[size_t(c)]);
  }
  return out;
}

// The chip through the ST's audio path: `seconds` of samples after the registers are set.
std::vector<std::int16_t> render(const std::vector<std::pair<int, std::uint8_t>>& writes, double seconds) {
  player::SoundOutput out(player::cpu_hz);
  out.reset(0);
  for (auto [reg, value] : writes) out.ym().write(reg, value);
  std::vector<std::int16_t> samples(size_t(seconds * 44100));
  size_t got = 0;
  std::uint64_t t = 0;
  while (got < samples.size()) {
    t += 10000;
    out.advance(t, {});
    got += out.take(std::span(samples).subspan(got), 1.0);
  }
  return samples;
}

TEST(Ym2149, RegistersKeepOnlyTheirBits) {
  Ym2149 ym;
  const std::array<std::uint8_t, 16> kept = {0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0x1F, 0xFF,
                                             0x1F, 0x1F, 0x1F, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF};
  for (int r = 0; r < 16; ++r) {
    ym.write(r, 0xFF);
    EXPECT_EQ(ym.read(r), kept[size_t(r)]) << "R" << r;
  }
  ym.write(16, 0x12);  // no such register
  EXPECT_EQ(ym.read(16), 0xFF);
}

TEST(Ym2149, ToneHalfPeriodIsThePeriodRegisterInSteps) {
  for (int period : {0, 1, 2, 3, 284, 4095}) {
    Ym2149 ym;
    ym.write(0, std::uint8_t(period));
    ym.write(1, std::uint8_t(period >> 8));
    ym.write(mixer, 0xFE);
    ym.write(8, 15);
    const std::vector<std::uint8_t> out = run(ym, 3 * 2 * 4096);
    std::vector<size_t> edges;
    for (size_t i = 1; i < out.size(); ++i)
      if (out[i] != out[i - 1]) edges.push_back(i);
    ASSERT_GE(edges.size(), 3u) << period;
    const size_t half = size_t(period == 0 ? 1 : period);
    for (size_t i = 1; i < edges.size(); ++i) EXPECT_EQ(edges[i] - edges[i - 1], half) << period;
  }
}

TEST(Ym2149, ToneFrequencyInRenderedSamples) {
  for (int period : {16, 71, 142, 284, 1136, 4095}) {
    auto s = render({{0, std::uint8_t(period)}, {1, std::uint8_t(period >> 8)}, {mixer, 0xFE}, {8, 15}}, 1.0);
    const auto m = player_test::measure(std::span(s).subspan(2205));
    const double want = ym_hz / (16.0 * period);
    EXPECT_NEAR(m.frequency, want, want * 0.002) << "period " << period;
  }
}

TEST(Ym2149, LevelsFollowTheMeasuredTable) {
  // A square of one channel swings by its level's output: its RMS is half of that.
  for (int level = 1; level < 16; ++level) {
    auto s = render({{0, 0x1C}, {1, 0x01}, {mixer, 0xFE}, {8, std::uint8_t(level)}}, 0.5);
    const auto m = player_test::measure(std::span(s).subspan(4410));
    const double want = player::ym_measured_levels[size_t(level)] * player::SoundOutput::scale / 2;
    EXPECT_NEAR(m.rms, want, want * 0.03 + 1.0) << "level " << level;
  }
  auto silent = render({{0, 0x1C}, {1, 0x01}, {mixer, 0xFE}, {8, 0}}, 0.2);
  EXPECT_TRUE(player_test::all_zero(silent));
}

TEST(Ym2149, MixerGatesToneAndNoise) {
  struct Case {
    std::uint8_t mixer;
    const char* what;
  };
  for (const Case c : {Case{0xFF, "both off"}, Case{0xFE, "tone"}, Case{0xF7, "noise"}, Case{0xF6, "both"}}) {
    Ym2149 ym;
    ym.write(0, 5);
    ym.write(6, 1);
    ym.write(8, 15);
    ym.write(mixer, c.mixer);
    const std::vector<std::uint8_t> out = run(ym, 4000);
    const std::set<std::uint8_t> values(out.begin(), out.end());
    int changes = 0;
    for (size_t i = 1; i < out.size(); ++i) changes += out[i] != out[i - 1];
    SCOPED_TRACE(c.what);
    if (c.mixer == 0xFF) {
      EXPECT_EQ(values, std::set<std::uint8_t>{31});  // a constant level: how samples are played
    } else {
      EXPECT_EQ(values, (std::set<std::uint8_t>{0, 31}));
    }
    if (c.mixer == 0xFE) {
      EXPECT_EQ(changes, 4000 / 5);
    }
    if (c.mixer == 0xF6) {
      // Tone AND noise: high only where the tone alone would be high.
      Ym2149 tone;
      tone.write(0, 5);
      tone.write(8, 15);
      tone.write(mixer, 0xFE);
      const std::vector<std::uint8_t> t = run(tone, 4000);
      for (size_t i = 0; i < out.size(); ++i) ASSERT_LE(out[i], t[i]);
    }
  }
}

TEST(Ym2149, NoiseIsA17BitSequenceShiftedAtTheNoiseRate) {
  constexpr size_t sequence = (1u << 17) - 1;
  Ym2149 ym;
  ym.write(6, 1);  // one shift every 2 steps
  ym.write(8, 15);
  ym.write(mixer, 0xF7);
  const std::vector<std::uint8_t> steps = run(ym, int(2 * 2 * sequence));
  std::vector<std::uint8_t> bits;
  for (size_t i = 1; i < steps.size(); i += 2) bits.push_back(steps[i] ? 1 : 0);
  size_t ones = 0;
  for (size_t i = 0; i < sequence; ++i) {
    ASSERT_EQ(bits[i], bits[i + sequence]) << i;  // 2^17 - 1 is prime: this is the period
    ones += bits[i];
  }
  EXPECT_EQ(ones, size_t(1) << 16);  // a maximal-length sequence
  // Period 7: the output changes only every 14 steps.
  Ym2149 slow;
  slow.write(6, 7);
  slow.write(8, 15);
  slow.write(mixer, 0xF7);
  const std::vector<std::uint8_t> out = run(slow, 14 * 400);
  for (size_t i = 1; i < out.size(); ++i)
    if (out[i] != out[i - 1]) {
      EXPECT_EQ((i + 1) % 14, 0u) << i;
    }
}

// What one envelope cycle does: falls 31..0, rises 0..31, or holds at 0 or 31.
enum Segment : char { down = '\\', up = '/', low = '_', high = '^' };

TEST(Ym2149, AllSixteenEnvelopeShapes) {
  const std::array<std::string, 16> shapes = {
      "\\__",   "\\__", "\\__",  "\\__", "/__", "/__", "/__",  "/__",  // 0-7: once, then 0
      "\\\\\\", "\\__", "\\/\\", "\\^^", "///", "/^^", "/\\/", "/__"};
  for (int shape = 0; shape < 16; ++shape) {
    Ym2149 ym;
    ym.write(11, 1);  // one envelope step per chip step
    ym.write(13, std::uint8_t(shape));
    for (int cycle = 0; cycle < 3; ++cycle)
      for (int i = 0; i < 32; ++i) {
        const char seg = shapes[size_t(shape)][size_t(cycle)];
        const int want = seg == down ? 31 - i : seg == up ? i : seg == low ? 0 : 31;
        ASSERT_EQ(ym.envelope_step(), want) << "shape " << shape << " cycle " << cycle << " step " << i;
        ym.step();
      }
  }
}

TEST(Ym2149, EnvelopeStepsEveryPeriodAndRestartsWhenItsShapeIsWritten) {
  Ym2149 ym;
  ym.write(11, 3);
  ym.write(13, 0x0C);  // rising saw
  std::vector<std::uint8_t> seen;
  for (int i = 0; i < 12; ++i) {
    seen.push_back(ym.envelope_step());
    ym.step();
  }
  EXPECT_EQ(seen, (std::vector<std::uint8_t>{0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3}));
  ym.write(13, 0x08);  // falling saw, from the top again
  EXPECT_EQ(ym.envelope_step(), 31);
  // The envelope drives a channel's DAC when its level register has bit 4.
  ym.write(9, 0x10);
  ym.write(mixer, 0xFF);
  ym.step();
  std::array<std::uint8_t, 3> dac{};
  ym.output(dac);
  EXPECT_EQ(dac[1], ym.envelope_step());
}

TEST(Ym2149, MeterLevels) {
  Ym2149 ym;
  ym.write(8, 7);
  ym.write(9, 0x10);
  ym.write(10, 0x1F);
  EXPECT_EQ(ym.meter_level(0), 7);
  EXPECT_EQ(ym.meter_level(1), 15);  // the envelope drives it
  EXPECT_EQ(ym.meter_level(2), 15);
  EXPECT_EQ(ym.meter_level(3), 0);
}

TEST(YmLevels, DacStepsAreTheMeasuredLevelsAndTheirMidpoints) {
  for (int level = 0; level < 16; ++level)
    EXPECT_EQ(player::ym_dac_level(2 * level + 1), player::ym_measured_levels[size_t(level)]);
  EXPECT_EQ(player::ym_dac_level(0), 0);
  for (int step = 2; step < 32; step += 2) {
    EXPECT_GT(player::ym_dac_level(step), player::ym_dac_level(step - 1)) << step;
    EXPECT_LT(player::ym_dac_level(step), player::ym_dac_level(step + 1)) << step;
  }
}

TEST(YmMix, JoinedChannelsAddUpLessThanLinearly) {
  const player::YmMix mix;
  auto at = [&](int a, int b, int c) { return double(mix({std::uint8_t(a), std::uint8_t(b), std::uint8_t(c)})); };
  EXPECT_EQ(at(0, 0, 0), 0);
  for (int step = 0; step < 32; ++step) {
    EXPECT_NEAR(at(step, 0, 0), player::ym_dac_level(step), 1e-6) << step;  // one channel alone
    EXPECT_EQ(at(step, 0, 0), at(0, step, 0));
    EXPECT_EQ(at(step, 0, 0), at(0, 0, step));
  }
  EXPECT_NEAR(at(31, 31, 0), 1.5, 0.01);
  EXPECT_NEAR(at(31, 31, 31), 1.82, 0.01);
  EXPECT_GT(at(31, 21, 0), at(31, 0, 0));  // level 10 still adds to level 15 ...
  EXPECT_EQ(at(29, 11, 0), at(29, 0, 0));  // ... level 5 under level 14 adds nothing
  for (int a = 2; a < 32; a += 3)
    for (int b = 2; b < 32; b += 3) {
      EXPECT_LT(at(a, b, 0), at(a, 0, 0) + at(b, 0, 0)) << a << " " << b;
      EXPECT_GE(at(a, b, 0), std::max(at(a, 0, 0), at(b, 0, 0))) << a << " " << b;
      EXPECT_GE(at(a, b, 5), at(a, b, 4));
    }
}

// Run by events (the counters nobody hears left to catch up when a register is written), the
// chip sounds the same as stepping one by one, wherever the events fall: at each event and in
// the steps between, where a tone of period 1 turns round and nothing else moves. (A channel
// at level 0 may show DAC step 1 one way and 0 the other: both are silence.)
TEST(Ym2149, EventsGiveTheSameStepsAsSteppingOneByOne) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::uint8_t>> writes;
  };
  const Case cases[] = {
      {"tones heard and unheard", {{0, 7}, {2, 50}, {4, 1}, {7, 0xFA}, {8, 15}, {9, 9}, {10, 0}}},
      {"noise on a silent channel", {{6, 1}, {7, 0xC7}, {8, 12}, {10, 0}, {4, 3}}},
      {"envelope unheard, then heard", {{11, 3}, {13, 0x0A}, {7, 0xFE}, {8, 15}}},
      {"holding envelope", {{11, 1}, {13, 0x09}, {7, 0xFE}, {8, 0x10}, {0, 200}}},
      {"period 1 with noise", {{4, 0}, {6, 12}, {7, 0xDB}, {10, 14}, {0, 100}, {8, 10}}},
      {"a level played as samples, the rest lagging", {{0, 9}, {2, 40}, {6, 1}, {7, 0xFF}, {8, 15}}},
  };
  // Written halfway: the noise's period changes, then the envelope and the noise come to be
  // heard, a period shrinks below the count it has reached, a tone of period 1 starts.
  const std::vector<std::pair<int, std::uint8_t>> later = {{6, 3}, {9, 0x10}, {7, 0xC0}, {10, 8},
                                                           {2, 2}, {0, 0},    {1, 0}};
  static const player::YmMix mix;
  for (const Case& c : cases) {
    Ym2149 stepped, events;
    for (auto [reg, value] : c.writes) stepped.write(reg, value), events.write(reg, value);
    std::array<std::uint8_t, 3> a{}, b{};
    for (int round = 0; round < 300; ++round) {
      const std::uint64_t t = std::min<std::uint64_t>(events.next_event(), events.now() + 5000);
      for (std::uint64_t i = events.now(); i < t; ++i) {
        stepped.step();
        stepped.output(a);
        b = {};
        events.output(b, (i - events.now()) & 1 ? 0 : events.flickering());
        ASSERT_EQ(mix(a), mix(b)) << c.what << ", round " << round << ", between events";
      }
      events.pass_to(t);
      events.run_to(t);
      stepped.step();
      stepped.output(a);
      events.output(b);
      ASSERT_EQ(mix(a), mix(b)) << c.what << ", round " << round;
      if (round == 150)
        for (auto [reg, value] : later) stepped.write(reg, value), events.write(reg, value);
      // Channel A's level written as a sample player would, heard or not.
      if (round % 7 == 3) stepped.write(8, round & 8 ? 15 : 3), events.write(8, round & 8 ? 15 : 3);
    }
    EXPECT_EQ(stepped.envelope_step(), events.envelope_step()) << c.what;
  }
}

// The fast way lets a write wait for the next advance(), and drops one that leaves its register
// as it is: the sound must be the same as when the chip is brought up to the write's cycle
// first. Writes come in the same step, in steps next to each other, far apart, more of them
// between two advances than the queue holds, of the value a register holds (also after a write
// that did not wait), and of the envelope shape it holds, which restarts the envelope.
TEST(Ym2149, WaitingWritesSoundAsIfMadeAtOnce) {
  player::SoundOutput direct(player::cpu_hz), queued(player::cpu_hz);
  direct.reset(0);
  queued.reset(0);
  for (auto [reg, value] :
       std::initializer_list<std::pair<int, std::uint8_t>>{{0, 60}, {2, 1}, {7, 0xF8}, {9, 0x10}, {11, 40}, {13, 0x0D}})
    direct.ym().write(reg, value), queued.ym().write(reg, value);
  std::vector<std::int16_t> a(4096), b(4096);
  std::uint64_t t = 0, advanced = 0;
  int written = 0;
  for (int i = 0; i < 3000; ++i) {
    // Gaps of 0 to 300 cycles: many writes share a step, some steps have none.
    t += std::uint64_t((i * 7919) % 301);
    const int reg = i % 5 == 0 ? 10 : i % 11 == 0 ? 2 : i % 17 == 0 ? 13 : 8;
    const std::uint8_t value = std::uint8_t(reg == 2 ? 1 + i % 3 : reg == 13 ? 0x0D : (i / 3) % 16);
    direct.advance(t, {});
    direct.ym().write(reg, value);
    if (!queued.queue_ym_write(t, reg, value)) {
      queued.advance(t, {});
      queued.ym().write(reg, value);
    }
    ++written;
    // Now and then a write that does not wait, after which the same level again must count.
    if (i % 250 == 1) {
      queued.advance(t, {});
      direct.ym().write(8, std::uint8_t(~value & 15));
      queued.ym().write(8, std::uint8_t(~value & 15));
    }
    // Catch-ups now and then, and none for a thousand writes, which fill the queue.
    if (i < 1000 ? i % 97 == 0 : i >= 2000 && i % 13 == 0) {
      queued.advance(t, {});
      advanced = t;
    }
  }
  direct.advance(t + 100000, {});
  queued.advance(t + 100000, {});
  ASSERT_GT(advanced, 0u);
  ASSERT_EQ(written, 3000);
  const size_t n = direct.take(a, 1.0);
  ASSERT_EQ(queued.take(b, 1.0), n);
  ASSERT_GT(n, 1000u);
  for (size_t k = 0; k < n; ++k) ASSERT_EQ(a[k], b[k]) << "sample " << k;
}

}  // namespace
