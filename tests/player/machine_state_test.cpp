// The player on tests/data/player/machine_tune.s: what a tune finds on the machine (TOS's
// structures, its VBL list, odd-address sound chip writes), INITs that take long or never end,
// and entries that lead nowhere, each as a real ST would have it or with a clear reason.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "player/big_endian.h"
#include "player/sndh_player.h"
#include "signal.h"

namespace {

using player::MemoryMap;
using player::SndhPlayer;
using Samples = std::vector<std::int16_t>;
constexpr double ym_hz = double(player::cpu_hz) / 4;

std::vector<std::uint8_t> machine_tune() {
  std::ifstream in(PLAYER_TEST_DATA "/machine_tune.sndh", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The mono mix at 44.1 kHz, which these measurements take.
Samples render(SndhPlayer& p, double seconds) {
  EXPECT_EQ(p.set_output({.sample_rate = 44100, .channels = 1}), player::player_ok);
  Samples s(size_t(seconds * 44100));
  p.render(s);
  return s;
}

std::uint32_t result(SndhPlayer& p, std::uint32_t offset) {
  return player::be32(p.machine().ram(), MemoryMap::image_base + offset);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr double tone_seconds = 15;  // the sanitizer tree checks the same over a shorter while
#else
constexpr double tone_seconds = 60;
#endif

// The tone is written by byte writes to $FF8801/$FF8803 only; its pitch is the chip's clock
// over 16 times the period, held over a minute.
TEST(MachineState, OddAddressToneHoldsItsPitchForAMinute) {
  SndhPlayer p;
  ASSERT_EQ(p.play(machine_tune(), 1), player::player_ok);
  const Samples s = render(p, tone_seconds);
  const auto m = player_test::measure(std::span(s).subspan(4410));
  const double expected = ym_hz / (16 * 284);
  EXPECT_NEAR(m.frequency, expected, expected * 1e-4);
  EXPECT_GT(m.rms, 1000);
  EXPECT_EQ(p.problem(), player::PlayerProblem::none);
}

TEST(MachineState, RoutineInTosVblListRunsEveryFrame) {
  SndhPlayer p;
  ASSERT_EQ(p.play(machine_tune(), 2), player::player_ok);
  EXPECT_EQ(player::be32(p.machine().ram(), 0x456), 0x4CEu);  // _vblqueue -> _vbl_list
  render(p, 2);
  EXPECT_NEAR(double(result(p, 0x80)), 100, 2);  // VBLs at 50.05 Hz
  EXPECT_NEAR(double(result(p, 0x84)), 100, 2);  // PLAY calls at 50 Hz
}

// INIT divides by each thing it finds: any of them zero would stop it with a division by zero.
TEST(MachineState, TosStructuresAreWhereAProgramLooks) {
  SndhPlayer p;
  const std::vector<std::uint8_t> tune = machine_tune();
  ASSERT_EQ(p.play(tune, 3), player::player_ok);
  ASSERT_EQ(p.finish_start(), player::player_ok) << p.problem_text();
  EXPECT_EQ(result(p, 0x88), MemoryMap::image_base);  // p_tbase
  EXPECT_EQ(result(p, 0x8C), tune.size());            // p_tlen
  const std::uint32_t buffer = result(p, 0x90);
  EXPECT_TRUE(buffer != 0 && buffer % 2 == 0 && buffer < MemoryMap::image_base) << buffer;
  EXPECT_GT(result(p, 0x94), 0u);                                                  // buffer size
  EXPECT_EQ(result(p, 0x98), MemoryMap::image_base - MemoryMap::basepage + 0x80);  // DTA in the basepage
  EXPECT_GT(result(p, 0x9C), 1u << 20);                                            // free memory
  EXPECT_EQ(result(p, 0xA0), 3u);                                                  // _SND: YM and DMA sound
  EXPECT_NEAR(double(result(p, 0xA4)), 4, 1);                                      // 200 Hz ticks in a 50 Hz frame
  EXPECT_GT(player_test::measure(render(p, 0.5)).rms, 1000);
  EXPECT_EQ(p.problem(), player::PlayerProblem::none);
}

// Two seconds of INIT: the caller gets a slice, render() the rest (as silence), then the tune.
TEST(MachineState, LongInitGoesOnInRenderThenPlays) {
  SndhPlayer p;
  ASSERT_EQ(p.play(machine_tune(), 4), player::player_ok);
  EXPECT_TRUE(p.starting());
  EXPECT_EQ(p.channel_level(0), 0);
  const Samples s = render(p, 1.5);
  EXPECT_FALSE(p.starting());
  EXPECT_TRUE(player_test::all_zero(std::span(s).first(44100 / 4)));
  EXPECT_GT(player_test::measure(std::span(s).last(44100 / 4)).rms, 1000);
  EXPECT_EQ(p.problem(), player::PlayerProblem::none);
  EXPECT_EQ(p.channel_level(0), 15);

  // A tune loaded while another's INIT goes on starts afresh.
  ASSERT_EQ(p.play(machine_tune(), 4), player::player_ok);
  ASSERT_TRUE(p.starting());
  ASSERT_EQ(p.load(machine_tune()), player::player_ok);
  EXPECT_FALSE(p.starting());
  EXPECT_TRUE(player_test::all_zero(render(p, 0.1)));

  SndhPlayer q;
  ASSERT_EQ(q.play(machine_tune(), 4), player::player_ok);
  ASSERT_EQ(q.finish_start(), player::player_ok);
  EXPECT_FALSE(q.starting());
  EXPECT_GT(player_test::measure(render(q, 0.25)).rms, 1000);  // from the first sample
}

// The caller waits for a bounded slice of machine time whatever INIT does; the storm then runs
// into INIT's budget while rendering silence.
TEST(MachineState, InterruptStormInInitDoesNotHoldTheCaller) {
  SndhPlayer p({.init_cycles = player::cpu_hz / 2});
  ASSERT_EQ(p.load(machine_tune()), player::player_ok);
  const std::uint64_t before = p.machine().now();
  ASSERT_EQ(p.start(5), player::player_ok);
  EXPECT_LE(p.machine().now() - before, player::PlayerLimits{}.init_slice_cycles + player::cpu_hz / 100);
  EXPECT_TRUE(p.starting());
  EXPECT_TRUE(player_test::all_zero(render(p, 1)));
  EXPECT_EQ(p.problem(), player::PlayerProblem::init_runaway);
  EXPECT_GT(result(p, 0x80), 10000u);  // the storm did run
}

TEST(MachineState, EntryLeadingOutOfTheTuneIsReported) {
  SndhPlayer p;
  ASSERT_EQ(p.play(machine_tune(), 6), player::player_ok);
  EXPECT_TRUE(player_test::all_zero(render(p, 0.2)));
  EXPECT_EQ(p.state(), player::PlayerState::failed);
  EXPECT_EQ(p.problem(), player::PlayerProblem::bad_entry);
  // The file's bra.w has a displacement of $8000: meant forwards, a 68000 branches back.
  char says[96];
  std::snprintf(says, sizeof says, "PLAY entry leads to $%06X, where it has no code: its bra.w at $%06X",
                unsigned(MemoryMap::image_base + 10 - 0x8000), unsigned(MemoryMap::image_base + 8));
  EXPECT_NE(p.problem_text().find(says), std::string::npos) << p.problem_text();
  EXPECT_NE(p.problem_text().find("has a displacement of 32 KB or more"), std::string::npos) << p.problem_text();
  EXPECT_EQ(p.play_calls(), 0u);
}

// PLAY comes a replay period after INIT returned, as from a timer started then, so the system
// ticks in between are never zero.
TEST(MachineState, FirstPlayComesOnePeriodAfterInit) {
  SndhPlayer p;
  ASSERT_EQ(p.play(machine_tune(), 7), player::player_ok);
  ASSERT_EQ(p.finish_start(), player::player_ok);
  const std::uint64_t init_end = p.machine().now();
  render(p, 0.1);
  EXPECT_EQ(p.problem(), player::PlayerProblem::none) << p.problem_text();
  EXPECT_EQ(result(p, 0xC0), 4u);  // 200 Hz ticks in one 50 Hz period
  EXPECT_GE(p.machine().now() - init_end, player::cpu_hz / 50);
  EXPECT_EQ(p.play_calls(), 5u);  // at 20, 40, 60, 80 and 100 ms
}

// tests/data/player/load_address_tune.s copies its handler down to the 512-byte boundary below
// it unless something lies there already, and PLAY calls the copy: loaded with the handler
// itself on such a boundary, it never makes the copy and crashes.
TEST(MachineState, TuneIsNotLoadedOnA512ByteBoundary) {
  std::ifstream in(PLAYER_TEST_DATA "/load_address_tune.sndh", std::ios::binary);
  const std::vector<std::uint8_t> tune{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_NE(MemoryMap::image_base % 512, 0u);
  SndhPlayer p;
  ASSERT_EQ(p.play(tune, 1), player::player_ok);
  const Samples s = render(p, 0.5);
  EXPECT_EQ(p.problem(), player::PlayerProblem::none) << p.problem_text();
  EXPECT_GT(player_test::measure(std::span(s).subspan(4410)).rms, 1000);
}

// tests/data/player/divide_tune.s divides by zero in PLAY, then sounds a tone if its register
// came through unchanged: TOS's division-by-zero vector is an RTE, not a crash.
TEST(MachineState, DivisionByZeroGoesOn) {
  std::ifstream in(PLAYER_TEST_DATA "/divide_tune.sndh", std::ios::binary);
  const std::vector<std::uint8_t> tune{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  SndhPlayer p;
  ASSERT_EQ(p.play(tune, 1), player::player_ok);
  const Samples s = render(p, 0.5);
  EXPECT_EQ(p.problem(), player::PlayerProblem::none) << p.problem_text();
  EXPECT_GT(player_test::measure(std::span(s).subspan(4410)).rms, 1000);
}

// Cut short, a file's INIT leads past its end into memory nothing wrote: refused at start.
TEST(MachineState, TruncatedTuneWhoseInitIsGoneIsRefused) {
  std::vector<std::uint8_t> tune = machine_tune();
  tune.resize(0x90);
  SndhPlayer p;
  ASSERT_EQ(p.load(tune), player::player_ok);
  EXPECT_EQ(p.start(1), player::player_init_failed);
  EXPECT_EQ(p.problem(), player::PlayerProblem::bad_entry);
  EXPECT_NE(p.problem_text().find("INIT"), std::string::npos);
}

}  // namespace
