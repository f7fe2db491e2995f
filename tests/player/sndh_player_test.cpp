// The player object on the test tune (tests/data/player/test_tune.s): what each subsong sounds
// like when rendered and measured, meters, replay rates, stop, volume, runaway and crashing
// tunes, refusals, and instances that do not share anything.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ice_pack.h"
#include "player/big_endian.h"
#include "player/sndh_player.h"
#include "signal.h"

namespace {

using player::SndhPlayer;
using Samples = std::vector<std::int16_t>;
constexpr double ym_hz = double(player::cpu_hz) / 4;

std::vector<std::uint8_t> test_tune() {
  std::ifstream in(PLAYER_TEST_DATA "/test_tune.sndh", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The mono mix at 44.1 kHz, which these measurements take.
Samples render(SndhPlayer& p, double seconds) {
  EXPECT_EQ(p.set_output({.sample_rate = 44100, .channels = 1}), player::player_ok);
  Samples s(size_t(seconds * 44100));
  p.render(s);
  return s;
}

std::span<const std::int16_t> between(const Samples& s, double from, double to) {
  return std::span(s).subspan(size_t(from * 44100), size_t((to - from) * 44100));
}

// A player with a small budget for INIT and PLAY, so the runaway cases end quickly.
SndhPlayer quick_player() { return SndhPlayer({.init_cycles = player::cpu_hz / 2, .play_cycles = player::cpu_hz / 4}); }

TEST(SndhPlayer, LoadsTheTuneAndStartsItsDefaultSubsong) {
  SndhPlayer p;
  EXPECT_EQ(p.state(), player::PlayerState::empty);
  ASSERT_EQ(p.load(test_tune()), player::player_ok);
  EXPECT_EQ(p.state(), player::PlayerState::loaded);
  EXPECT_EQ(p.info().title, "Player test tones");
  EXPECT_EQ(p.info().subsong_count, 8);
  EXPECT_EQ(p.info().default_subsong, 2);
  ASSERT_EQ(p.start(0), player::player_ok);
  EXPECT_EQ(p.subsong(), 2);
  EXPECT_EQ(p.state(), player::PlayerState::playing);
  // INIT got the subsong number in d0.
  EXPECT_EQ(p.machine().ram()[player::MemoryMap::image_base + 0x83], 2);
  // Subsong 0 sounds exactly like the default one.
  SndhPlayer two;
  ASSERT_EQ(two.play(test_tune(), 2), player::player_ok);
  EXPECT_EQ(render(p, 0.5), render(two, 0.5));
}

TEST(SndhPlayer, ToneSubsongFrequencyLevelMeterAndSilenceAfter) {
  SndhPlayer p;
  ASSERT_EQ(p.play(test_tune(), 1), player::player_ok);
  const Samples s = render(p, 0.9);
  const auto m = player_test::measure(between(s, 0.1, 0.9));
  EXPECT_NEAR(m.frequency, ym_hz / (16 * 284), 0.1);
  EXPECT_NEAR(m.rms, player::SoundOutput::scale / 2, 100);  // level 15 alone swings by one unit
  EXPECT_EQ(p.channel_level(0), 15);
  EXPECT_EQ(p.channel_level(1), 0);
  EXPECT_EQ(p.channel_level(2), 0);
  // After 50 PLAY calls (one second) the tune sets the level to 0.
  const Samples after = render(p, 1.0);
  EXPECT_TRUE(player_test::all_zero(between(after, 0.4, 1.0)));
  EXPECT_EQ(p.channel_level(0), 0);
}

TEST(SndhPlayer, SubsongsMeasuredAsAPersonWould) {
  struct Case {
    int subsong;
    double hz;
    int meter_channel;
    int meter;
  };
  const Case cases[] = {
      {2, ym_hz / (256 * 100), 1, 15},        // envelope: a rising saw, the meter full
      {3, 2457600.0 / (10 * 111) / 2, 0, 0},  // timer A writes the level: a square at half its rate
      {4, 50066.0 / 100, 0, 0},               // DMA sound, the sound chip silent
  };
  for (const Case& c : cases) {
    SndhPlayer p;
    ASSERT_EQ(p.play(test_tune(), c.subsong), player::player_ok);
    const Samples s = render(p, 1.0);
    const auto m = player_test::measure(between(s, 0.1, 1.0));
    EXPECT_NEAR(m.frequency, c.hz, c.hz * 0.001) << "subsong " << c.subsong;
    EXPECT_GT(m.rms, 2000) << "subsong " << c.subsong;
    if (c.meter) {
      EXPECT_EQ(p.channel_level(c.meter_channel), c.meter) << "subsong " << c.subsong;
    }
  }
}

TEST(SndhPlayer, PlayIsCalledAtTheRateOfItsTimerTag) {
  struct Case {
    const char* tag;
    int hz;
  };
  for (const Case c : {Case{"TC50", 50}, Case{"TC99", 99}, Case{"TD25", 25}, Case{"TA12", 12}, Case{"!V60", 60}}) {
    std::vector<std::uint8_t> tune = test_tune();
    const auto at = std::search(tune.begin(), tune.end(), std::begin("TC50"), std::end("TC50") - 1);
    ASSERT_NE(at, tune.end());
    std::memcpy(&*at, c.tag, 4);
    SndhPlayer p;
    ASSERT_EQ(p.play(tune, 2), player::player_ok);
    EXPECT_EQ(p.info().replay_hz, c.hz);
    render(p, 2.0);
    EXPECT_NEAR(double(p.play_calls()), 2.0 * c.hz, 1.0) << c.tag;
    EXPECT_EQ(p.late_ticks(), 0u);
  }
}

TEST(SndhPlayer, PackedTunePlaysLikeThePlainOne) {
  auto packed = player::ice_pack(test_tune());
  ASSERT_TRUE(packed);
  EXPECT_LT(packed.value->size(), test_tune().size());
  SndhPlayer plain, unpacked;
  ASSERT_EQ(plain.play(test_tune(), 3), player::player_ok);
  ASSERT_EQ(unpacked.play(*packed.value, 3), player::player_ok);
  EXPECT_EQ(render(plain, 0.5), render(unpacked, 0.5));
}

TEST(SndhPlayer, BufferSizesDoNotChangeTheSound) {
  // Timer interrupts (3) and DMA frame ends counted by a timer (4) land on the same cycles
  // however the machine's time is cut up.
  for (int subsong : {3, 4}) {
    SndhPlayer whole;
    ASSERT_EQ(whole.play(test_tune(), subsong), player::player_ok);
    const Samples reference = render(whole, 0.5);
    const std::uint32_t ticks = player::be32(whole.machine().ram(), player::MemoryMap::image_base + 0x88);
    for (size_t chunk : {1, 7, 441, 1024, 4096}) {
      SndhPlayer p;
      ASSERT_EQ(p.play(test_tune(), subsong), player::player_ok);
      ASSERT_EQ(p.set_output({.sample_rate = 44100, .channels = 1}), player::player_ok);
      Samples s(reference.size());
      for (size_t at = 0; at < s.size(); at += chunk)
        p.render(std::span(s).subspan(at, std::min(chunk, s.size() - at)));
      EXPECT_EQ(s, reference) << "subsong " << subsong << ", chunks of " << chunk;
      EXPECT_EQ(player::be32(p.machine().ram(), player::MemoryMap::image_base + 0x88), ticks);
    }
  }
}

TEST(SndhPlayer, VolumeScalesTheOutput) {
  SndhPlayer full, half, none;
  for (SndhPlayer* p : {&full, &half, &none}) ASSERT_EQ(p->play(test_tune(), 1), player::player_ok);
  half.set_volume(50);
  none.set_volume(0);
  const Samples f = render(full, 0.3), h = render(half, 0.3), n = render(none, 0.3);
  for (size_t i = 0; i < f.size(); ++i) ASSERT_NEAR(h[i], f[i] / 2.0, 1.0) << i;
  EXPECT_TRUE(player_test::all_zero(n));
  EXPECT_EQ(full.volume(), 100);
  full.set_volume(150);
  EXPECT_EQ(full.volume(), 100);
  full.set_volume(-5);
  EXPECT_EQ(full.volume(), 0);
}

TEST(SndhPlayer, StopCallsExitAndGoesSilent) {
  SndhPlayer p;
  ASSERT_EQ(p.play(test_tune(), 3), player::player_ok);
  render(p, 0.2);
  p.stop();
  EXPECT_EQ(p.state(), player::PlayerState::stopped);
  EXPECT_TRUE(player_test::all_zero(render(p, 0.2)));
  for (int c = 0; c < 3; ++c) EXPECT_EQ(p.channel_level(c), 0);
  // EXIT stopped timer A.
  EXPECT_EQ(p.machine().mfp().read(player::Mfp::tacr, p.machine().now()), 0);
  // The tune can be started again.
  ASSERT_EQ(p.start(1), player::player_ok);
  EXPECT_GT(player_test::measure(render(p, 0.2)).rms, 1000);
}

// start() runs only a slice of INIT; render() goes on with it (as silence) and ends a runaway
// one at its budget. finish_start() runs it to its end on the caller instead.
TEST(SndhPlayer, RunawayInitIsReported) {
  SndhPlayer p = quick_player();
  ASSERT_EQ(p.load(test_tune()), player::player_ok);
  const std::uint64_t began = p.machine().now();
  EXPECT_EQ(p.start(5), player::player_ok);
  EXPECT_TRUE(p.starting());
  EXPECT_LE(p.machine().now() - began, player::PlayerLimits{}.init_slice_cycles + player::cpu_hz / 100);
  EXPECT_TRUE(player_test::all_zero(render(p, 0.2)));
  EXPECT_EQ(p.state(), player::PlayerState::failed);
  EXPECT_EQ(p.problem(), player::PlayerProblem::init_runaway);
  EXPECT_FALSE(p.starting());
  EXPECT_TRUE(player_test::all_zero(render(p, 0.1)));

  SndhPlayer q = quick_player();
  ASSERT_EQ(q.play(test_tune(), 5), player::player_ok);
  EXPECT_EQ(q.finish_start(), player::player_init_runaway);
  EXPECT_EQ(q.problem(), player::PlayerProblem::init_runaway);
  EXPECT_EQ(q.state(), player::PlayerState::failed);
}

TEST(SndhPlayer, RunawayPlayIsStoppedAndReported) {
  SndhPlayer p = quick_player();
  ASSERT_EQ(p.play(test_tune(), 6), player::player_ok);
  const Samples s = render(p, 2.0);  // returns: the budget ends the tune
  EXPECT_EQ(p.state(), player::PlayerState::failed);
  EXPECT_EQ(p.problem(), player::PlayerProblem::play_runaway);
  EXPECT_TRUE(player_test::all_zero(between(s, 0.5, 2.0)));
  p.stop();  // harmless after a failure
  EXPECT_EQ(p.problem(), player::PlayerProblem::play_runaway);
}

TEST(SndhPlayer, CrashingTuneIsReported) {
  SndhPlayer p;
  ASSERT_EQ(p.play(test_tune(), 7), player::player_ok);
  render(p, 0.1);
  EXPECT_EQ(p.state(), player::PlayerState::failed);
  EXPECT_EQ(p.problem(), player::PlayerProblem::exception);
  EXPECT_EQ(p.fault_vector(), 4);  // illegal instruction
}

TEST(SndhPlayer, RefusesWhatItCannotPlay) {
  SndhPlayer p;
  EXPECT_EQ(p.start(1), player::player_no_tune);
  EXPECT_TRUE(player_test::all_zero(render(p, 0.01)));
  EXPECT_EQ(p.load({}), player::player_not_a_tune);
  const std::string text = "not a tune at all, just some text";
  EXPECT_EQ(p.load(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())),
            player::player_not_a_tune);
  auto packed = player::ice_pack(test_tune());
  ASSERT_TRUE(packed);
  std::vector<std::uint8_t> truncated(packed.value->begin(), packed.value->end() - 10);
  EXPECT_EQ(p.load(truncated), player::player_bad_packing);
  EXPECT_FALSE(p.error_text().empty());
  auto text_packed = player::ice_pack(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  ASSERT_TRUE(text_packed);
  EXPECT_EQ(p.load(*text_packed.value), player::player_not_a_tune);
  std::vector<std::uint8_t> huge(player::MemoryMap::max_image + 2);
  std::memcpy(huge.data() + 12, "SNDH", 4);
  EXPECT_EQ(p.load(huge), player::player_too_large);
  ASSERT_EQ(p.load(test_tune()), player::player_ok);
  for (int subsong : {-1, 9, 100}) EXPECT_EQ(p.start(subsong), player::player_no_such_subsong) << subsong;
  for (int channel : {-1, 3, 4}) EXPECT_EQ(p.channel_level(channel), 0);
}

TEST(SndhPlayer, InstancesShareNothing) {
  SndhPlayer a, b, a_alone, b_alone;
  ASSERT_EQ(a.play(test_tune(), 1), player::player_ok);
  ASSERT_EQ(b.play(test_tune(), 4), player::player_ok);
  ASSERT_EQ(a_alone.play(test_tune(), 1), player::player_ok);
  ASSERT_EQ(b_alone.play(test_tune(), 4), player::player_ok);
  Samples sa, sb;
  for (int i = 0; i < 20; ++i) {
    const Samples x = render(a, 0.02), y = render(b, 0.02);
    sa.insert(sa.end(), x.begin(), x.end());
    sb.insert(sb.end(), y.begin(), y.end());
  }
  EXPECT_EQ(sa, render(a_alone, 0.4));
  EXPECT_EQ(sb, render(b_alone, 0.4));
}

TEST(SndhPlayer, OutputIsStereoUnlessSetOtherwise) {
  SndhPlayer stereo, mono;
  EXPECT_EQ(stereo.output().channels, 2);
  EXPECT_EQ(stereo.output().sample_rate, 44100u);
  ASSERT_EQ(stereo.play(test_tune(), 1), player::player_ok);
  ASSERT_EQ(mono.play(test_tune(), 1), player::player_ok);
  Samples frames(size_t(0.3 * 44100) * 2);
  stereo.render(frames);
  const Samples m = render(mono, 0.3);
  for (size_t i = 0; i < m.size(); ++i) {
    ASSERT_EQ(frames[2 * i], m[i]) << i;  // the sound chip alone: both sides are the mono mix
    ASSERT_EQ(frames[2 * i + 1], m[i]) << i;
  }
  // An odd buffer's last half frame is silence.
  Samples odd(7, 1);
  stereo.render(odd);
  EXPECT_EQ(odd.back(), 0);
}

TEST(SndhPlayer, SetOutputRefusesWhatItCannotRender) {
  SndhPlayer p;
  struct Case {
    std::uint32_t rate;
    int channels;
    std::int32_t result;
  };
  for (const Case c : {Case{7999, 2, player::player_bad_output}, Case{96001, 1, player::player_bad_output},
                       Case{44100, 0, player::player_bad_output}, Case{44100, 3, player::player_bad_output},
                       Case{8000, 1, player::player_ok}, Case{96000, 2, player::player_ok}}) {
    EXPECT_EQ(p.set_output({.sample_rate = c.rate, .channels = c.channels}), c.result) << c.rate << " " << c.channels;
  }
  EXPECT_EQ(p.output().sample_rate, 96000u) << "a refused format changes nothing";
  EXPECT_EQ(p.output().channels, 2);
  // The replay keeps to the machine's clock at any rate: 2 s of frames, 100 PLAY calls.
  ASSERT_EQ(p.play(test_tune(), 1), player::player_ok);
  Samples s(96000 * 2 * 2);
  p.render(s);
  EXPECT_NEAR(double(p.play_calls()), 100, 1);
}

TEST(SndhPlayer, DmaSoundHasALevelAndMutesApart) {
  SndhPlayer p, muted;
  ASSERT_EQ(p.play(test_tune(), 4), player::player_ok);
  ASSERT_EQ(muted.play(test_tune(), 4), player::player_ok);
  muted.set_mute(1u << SndhPlayer::dma_channel);
  EXPECT_GT(player_test::measure(render(p, 0.3)).rms, 2000);
  EXPECT_EQ(p.channel_level(SndhPlayer::dma_channel), 12) << "samples of $A0 and $60: 0.75 of full scale";
  EXPECT_TRUE(player_test::all_zero(between(render(muted, 0.5), 0.2, 0.5)));
  EXPECT_EQ(muted.channel_level(SndhPlayer::dma_channel), 12) << "the level shows what the tune plays";
  p.stop();
  EXPECT_EQ(p.channel_level(SndhPlayer::dma_channel), 0);
}

std::vector<std::uint8_t> fixture(const char* name) {
  std::ifstream in(std::string(PLAYER_TEST_DATA "/") + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Samples render_stereo(const std::vector<std::uint8_t>& tune, int subsong, bool reference, double seconds,
                      std::uint32_t rate = SndhPlayer::default_rate) {
  SndhPlayer p;
  p.set_reference(reference);
  if (p.set_output({rate, 2}) != player::player_ok) return {};
  Samples s(size_t(seconds * rate) * 2);
  if (p.play(tune, subsong) != player::player_ok) return s;
  for (size_t at = 0; at < s.size(); at += 2048)
    p.render(std::span(s).subspan(at, std::min<size_t>(2048, s.size() - at)));
  return s;
}

// The fast way runs the chips only where something heard changes, runs tones of period 1 as
// alternating steps and filters only the changes, placing each change's step response between
// the exact way's kernel phases; the reference steps and filters everything. They differ by
// less than one unit of the last bit, RMS, on full-level square waves: far below hearing.
TEST(SndhPlayer, FastRenderingMatchesTheReferenceWay) {
  struct Case {
    const char* tune;
    int subsong;
    std::uint32_t rate = SndhPlayer::default_rate;
  };
  // The lowest and highest rates: a change reaches the fewest and the most outputs.
  for (const Case c :
       {Case{"test_tune.sndh", 1}, Case{"test_tune.sndh", 2}, Case{"test_tune.sndh", 3}, Case{"test_tune.sndh", 4},
        Case{"bench_tune.sndh", 1}, Case{"bench_digi.sndh", 1}, Case{"bench_dma.sndh", 1},
        Case{"test_tune.sndh", 3, 8000}, Case{"bench_tune.sndh", 1, 96000}, Case{"bench_dma.sndh", 1, 22050}}) {
    const auto tune = fixture(c.tune);
    const Samples fast = render_stereo(tune, c.subsong, false, 1.5, c.rate),
                  reference = render_stereo(tune, c.subsong, true, 1.5, c.rate);
    ASSERT_EQ(fast.size(), reference.size());
    double sum = 0, signal = 0;
    for (size_t i = 0; i < fast.size(); ++i) {
      sum += (double(fast[i]) - reference[i]) * (double(fast[i]) - reference[i]);
      signal += double(reference[i]) * reference[i];
    }
    EXPECT_GT(signal, 0) << c.tune;
    EXPECT_LT(std::sqrt(sum / double(fast.size())), 1.0)
        << c.tune << " " << c.subsong << " at " << c.rate << " Hz: about -90 dBFS";
  }
}

// The reference way is the exact model the fast way is measured against: its output stays
// bit for bit what it was when these sums were taken, whatever is done to the fast way.
TEST(SndhPlayer, ReferenceWayKeepsItsExactOutput) {
  struct Case {
    const char* tune;
    int subsong;
    std::uint64_t sum;
  };
  for (const Case c :
       {Case{"test_tune.sndh", 1, 9733922903283203257u}, Case{"test_tune.sndh", 3, 400547516405025397u},
        Case{"test_tune.sndh", 4, 6678587761804383837u}, Case{"bench_tune.sndh", 1, 13038691506752416677u},
        Case{"bench_digi.sndh", 1, 17454428989673905957u}, Case{"bench_dma.sndh", 1, 16111597823749671796u}}) {
    const Samples s = render_stereo(fixture(c.tune), c.subsong, true, 2.0);
    std::uint64_t sum = 0xCBF29CE484222325;  // FNV-1a over the samples' bytes
    for (const std::int16_t v : s)
      for (const int shift : {0, 8}) sum = (sum ^ ((std::uint16_t(v) >> shift) & 0xFF)) * 0x100000001B3;
    EXPECT_EQ(sum, c.sum) << c.tune << " " << c.subsong;
  }
}

TEST(SndhPlayer, DmaTuneComesOutInStereo) {
  // The DMA fixture plays a saw on the left and a triangle an octave down on the right, with
  // the microwire's balance 4 dB towards the right; the sound chip's bass is on both sides.
  const Samples s = render_stereo(fixture("bench_dma.sndh"), 1, false, 1.0);
  Samples left, right;
  for (size_t i = 0; i < s.size(); i += 2) left.push_back(s[i]), right.push_back(s[i + 1]);
  EXPECT_NE(left, right);
  const double l = player_test::measure(left).rms, r = player_test::measure(right).rms;
  EXPECT_GT(l, 1000);
  EXPECT_GT(r, 1000);
}

}  // namespace
