// Our replay routine run on the 68000 core against a bare bus that only knows the sound chip:
// every subtune starts, plays every channel and stays within its time and its memory; the
// tunes loop; EXIT silences; the file runs wherever it is loaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <string>

#include "replay_machine.h"
#include "tune_image.h"

namespace {

using tunes_test::ReplayMachine;
using tunes_test::YmFrame;

constexpr int ticks_per_second = 50;
// A 50 Hz tick is 160,000 cycles of an 8 MHz 68000; a replay should take a small share of it.
constexpr std::uint64_t play_budget = 16'000;
constexpr std::uint64_t init_budget = 50'000;

struct Subtune {
  const char* tune;
  int subsong;
};

std::string subtune_name(const testing::TestParamInfo<Subtune>& info) {
  return std::string(info.param.tune) + "_" + std::to_string(info.param.subsong);
}

std::vector<Subtune> every_subtune() {
  std::vector<Subtune> all;
  for (const auto& row : {tunes_test::chooser_tune, tunes_test::menu_tune})
    for (int s = 1; s <= row.subsongs; ++s) all.push_back({row.name, s});
  return all;
}

// The shortest p in [shortest, longest] with which the last p frames repeat the p before them.
std::optional<size_t> tail_period(const std::vector<YmFrame>& frames, size_t shortest, size_t longest) {
  const size_t n = frames.size();
  for (size_t p = shortest; p <= longest && 2 * p <= n; ++p) {
    bool same = true;
    for (size_t i = n - p; i < n && same; ++i) same = frames[i] == frames[i - p];
    if (same) return p;
  }
  return std::nullopt;
}

// Nearest equal-tempered pitch class (0 = C) of a tone period at the chip's 2 MHz.
int pitch_class(std::uint16_t period) {
  const double semitones_from_a4 = 12 * std::log2(125000.0 / period / 440.0);
  const long n = std::lround(semitones_from_a4) + 9;
  return int(((n % 12) + 12) % 12);
}

class EverySubtune : public testing::TestWithParam<Subtune> {};

TEST_P(EverySubtune, StartsAndPlaysWithinBudgetTouchingOnlyItsVariablesAndTheChip) {
  const Subtune sub = GetParam();
  const auto sndh = tunes_test::unpacked_tune(sub.tune);
  ASSERT_FALSE(sndh.empty());
  ReplayMachine m(sndh);
  const auto init = m.call(ReplayMachine::init_entry, std::uint32_t(sub.subsong));
  ASSERT_TRUE(init.returned);
  EXPECT_LE(init.cycles, init_budget);
  const std::vector<std::uint8_t> after_init(m.image().begin(), m.image().end());

  std::uint64_t most = 0;
  for (int i = 0; i < 30 * ticks_per_second; ++i) {
    const auto play = m.call(ReplayMachine::play_entry);
    ASSERT_TRUE(play.returned) << "tick " << i;
    most = std::max(most, play.cycles);
  }
  EXPECT_LE(most, play_budget);
  EXPECT_EQ(m.stray_accesses(), 0u);

  // INIT and PLAY change nothing of the file but one small block: the routine's variables.
  size_t first = sndh.size(), last = 0;
  for (size_t i = 0; i < sndh.size(); ++i)
    if (m.image()[i] != sndh[i] || after_init[i] != sndh[i]) {
      first = std::min(first, i);
      last = i;
    }
  ASSERT_LT(first, sndh.size()) << "the routine keeps no state at all?";
  EXPECT_LT(last - first, 256u);
}

TEST_P(EverySubtune, GivesEveryChannelTonesAndLevels) {
  const Subtune sub = GetParam();
  ReplayMachine m(tunes_test::unpacked_tune(sub.tune));
  const auto frames = m.play(sub.subsong, 30 * ticks_per_second);
  ASSERT_FALSE(frames.empty());
  for (int c = 0; c < 3; ++c) {
    std::set<std::uint16_t> periods;
    int sounding = 0;
    // A channel on the envelope with its tone off plays the envelope's own wave at the note.
    for (const YmFrame& f : frames)
      if (f.level(c) != 0 && (f.tone_on(c) || f.level(c) & 0x10)) {
        ++sounding;
        periods.insert(f.period(c));
      }
    EXPECT_GT(sounding, 2 * ticks_per_second) << "channel " << c;
    EXPECT_GE(periods.size(), 3u) << "channel " << c;  // a tune, not a drone
  }
}

// The chip has one envelope: two channels on it would play one pitch. And its period is a whole
// number, so it is in tune only where the period is large (low notes): a buzz more than about a
// sixth of a semitone off its note is a buzz played too high. (From G#3 up hardly any note
// stays within that.)
constexpr double buzz_tolerance = 0.16;  // semitones

TEST_P(EverySubtune, PutsOneChannelAtATimeOnTheEnvelopeInTune) {
  const Subtune sub = GetParam();
  ReplayMachine m(tunes_test::unpacked_tune(sub.tune));
  const auto frames = m.play(sub.subsong, 60 * ticks_per_second);
  ASSERT_FALSE(frames.empty());
  for (size_t i = 0; i < frames.size(); ++i) {
    const YmFrame& f = frames[i];
    int on_envelope = 0;
    for (int c = 0; c < 3; ++c) {
      if (!(f.level(c) & 0x10)) continue;
      ++on_envelope;
      const std::uint16_t envelope_period = std::uint16_t(f.regs[11] | f.regs[12] << 8);
      ASSERT_GT(envelope_period, 0) << "tick " << i;
      // A repeating shape cycles every 256 periods of the chip clock divided by 16 per tone.
      const double hz = 125000.0 / (16.0 * envelope_period);
      const double semitones = 12 * std::log2(hz / 440.0);
      EXPECT_LT(std::abs(semitones - std::round(semitones)), buzz_tolerance)
          << "tick " << i << " period " << envelope_period;
      if (f.tone_on(c)) {
        EXPECT_EQ(f.period(c), envelope_period * 16) << "tone and envelope in step, tick " << i;
      }
    }
    ASSERT_LE(on_envelope, 1) << "tick " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Tunes, EverySubtune, testing::ValuesIn(every_subtune()), subtune_name);

// What the chooser plays and what the menu plays: drums, a passage on the envelope (the
// chooser's level bars read 15 there), vibrato on the lead.
class MainSubtune : public testing::TestWithParam<Subtune> {};

TEST_P(MainSubtune, HasNoiseDrumsAnEnvelopePassageAndVibrato) {
  const Subtune sub = GetParam();
  ReplayMachine m(tunes_test::unpacked_tune(sub.tune));
  const auto frames = m.play(sub.subsong, 90 * ticks_per_second);
  ASSERT_FALSE(frames.empty());

  int noise_starts = 0;
  for (size_t i = 1; i < frames.size(); ++i) noise_starts += frames[i].noise_on(2) && !frames[i - 1].noise_on(2);
  EXPECT_GT(noise_starts, 60) << "snares and hats on channel C";

  int longest_envelope_run = 0, run = 0, restarts = 0;
  for (const YmFrame& f : frames) {
    const bool on_envelope = (f.level(0) | f.level(1) | f.level(2)) & 0x10;
    run = on_envelope ? run + 1 : 0;
    longest_envelope_run = std::max(longest_envelope_run, run);
    restarts += f.envelope_restarted;
    if (on_envelope) {
      EXPECT_NE(f.regs[11] | f.regs[12], 0);
    }
  }
  EXPECT_GE(longest_envelope_run, 10 * ticks_per_second);
  EXPECT_GT(restarts, 20);

  // Vibrato: the lead's period swings by less than a semitone while a note is held.
  int small_moves = 0;
  for (size_t i = 1; i < frames.size(); ++i) {
    const double a = frames[i - 1].period(0), b = frames[i].period(0);
    if (a != b && std::abs(a - b) / a < 0.03) ++small_moves;
  }
  EXPECT_GT(small_moves, 100);
}

INSTANTIATE_TEST_SUITE_P(Tunes, MainSubtune, testing::Values(Subtune{"chooser_tune", 2}, Subtune{"menu_tune", 1}),
                         subtune_name);

struct LoopRow {
  Subtune sub;
  int shortest_s, longest_s;
};

class Loop : public testing::TestWithParam<LoopRow> {};

TEST_P(Loop, RepeatsWithAPeriodInItsRange) {
  const LoopRow row = GetParam();
  ReplayMachine m(tunes_test::unpacked_tune(row.sub.tune));
  const int intro = 10 * ticks_per_second;
  const auto frames = m.play(row.sub.subsong, intro + 2 * row.longest_s * ticks_per_second);
  ASSERT_FALSE(frames.empty());
  const auto period =
      tail_period(frames, size_t(row.shortest_s * ticks_per_second), size_t(row.longest_s * ticks_per_second));
  ASSERT_TRUE(period) << "no repeat between " << row.shortest_s << " and " << row.longest_s << " s";
  RecordProperty("loop_ticks", int(*period));
}

INSTANTIATE_TEST_SUITE_P(Tunes, Loop,
                         testing::Values(LoopRow{{"chooser_tune", 2}, 30, 60}, LoopRow{{"menu_tune", 1}, 60, 120}),
                         [](const auto& info) {
                           return std::string(info.param.sub.tune) + "_" + std::to_string(info.param.sub.subsong);
                         });

// Listening by numbers: the bass and the lead of the chooser's subtunes in minor keys keep to
// their key (the leading notes of their dominant chords included). A wrong note in the data
// shows up here as a pitch class the key does not have.
struct KeyRow {
  int subsong;
  std::set<int> foreign;  // pitch classes, 0 = C
};

class ChooserKey : public testing::TestWithParam<KeyRow> {};

TEST_P(ChooserKey, BassAndLeadStayInKey) {
  const KeyRow row = GetParam();
  ReplayMachine m(tunes_test::unpacked_tune("chooser_tune"));
  const auto frames = m.play(row.subsong, 60 * ticks_per_second);
  ASSERT_FALSE(frames.empty());
  for (size_t i = 0; i < frames.size(); ++i) {
    for (int c = 0; c < 2; ++c) {
      if (!frames[i].tone_on(c) || frames[i].level(c) == 0) continue;
      ASSERT_FALSE(row.foreign.count(pitch_class(frames[i].period(c))))
          << "channel " << c << " tick " << i << " period " << frames[i].period(c);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tunes, ChooserKey,
                         testing::Values(KeyRow{1, {3, 6, 8, 11}},  // D minor: no D#, F#, G#, B
                                         KeyRow{2, {1, 3, 10}}),    // A minor: no C#, D#, A#
                         [](const auto& info) { return "subtune_" + std::to_string(info.param.subsong); });

TEST(Replay, ExitSilencesTheChipAndLaterTicksStaySilent) {
  ReplayMachine m(tunes_test::unpacked_tune("chooser_tune"));
  ASSERT_FALSE(m.play(2, 5 * ticks_per_second).empty());
  ASSERT_TRUE(m.call(ReplayMachine::exit_entry).returned);
  EXPECT_EQ(m.chip().regs[7] & 0x3F, 0x3F);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(m.chip().level(c), 0) << "channel " << c;
  ASSERT_TRUE(m.call(ReplayMachine::play_entry).returned);
  EXPECT_TRUE(m.writes().empty());
}

TEST(Replay, SubtuneOutsideTheCountPlaysTheFirst) {
  const auto sndh = tunes_test::unpacked_tune("chooser_tune");
  const auto first = ReplayMachine(sndh).play(1, 400);
  ASSERT_FALSE(first.empty());
  for (int outside : {0, 8, 0xFFFF}) EXPECT_EQ(ReplayMachine(sndh).play(outside, 400), first) << outside;
}

TEST(Replay, RunsTheSameWhereverItIsLoaded) {
  const auto sndh = tunes_test::unpacked_tune("menu_tune");
  const auto here = ReplayMachine(sndh, 0x10000).play(1, 1000);
  ASSERT_FALSE(here.empty());
  EXPECT_EQ(ReplayMachine(sndh, 0x2A002).play(1, 1000), here);
}

}  // namespace
