// The machine around the 68000: what code sees at unknown addresses and faults, the sound chip
// through the bus, Super, Pterm and line-A calls, and the TOS calls, timers and system ticks of
// the test tune (tests/data/player/test_tune.s).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <span>
#include <vector>

#include "player/big_endian.h"
#include "player/machine.h"
#include "player/sndh_player.h"
#include "player/tos_rom_image.h"

namespace {

using player::Machine;
using player::MemoryMap;
constexpr std::uint32_t code_at = 0x2000;
constexpr std::uint32_t out_at = 0x1000;  // where the programs below store what they saw

// Runs a hand-assembled routine as a call from the idle machine; returns when it is back at
// rest or after a second of machine time.
void call(Machine& m, std::span<const std::uint16_t> code) {
  std::uint32_t a = code_at;
  for (std::uint16_t w : code) player::put_be16(m.ram(), std::exchange(a, a + 2), w);
  m.start_call(code_at, 0);
  const std::uint64_t give_up = m.now() + player::cpu_hz;
  while (!m.at_rest() && m.fault() == player::Fault::none && m.now() < give_up) m.run_until(m.now() + 1000);
}

void call(Machine& m, std::initializer_list<std::uint16_t> code) { call(m, std::span(code.begin(), code.size())); }

// `before`, then timer A started for one count (delay mode, divide by 4), then d0 counted up
// until a handler sets $1004.w, then a return.
std::vector<std::uint16_t> then_timer_a_once(std::initializer_list<std::uint16_t> before) {
  std::vector<std::uint16_t> code(before);
  code.insert(code.end(), {0x11FC, 0x0001, 0xFA1F,  // move.b #1,$fffffa1f.w: one count
                           0x08F8, 0x0005, 0xFA07,  // bset #5,$fffffa07.w
                           0x08F8, 0x0005, 0xFA13,  // bset #5,$fffffa13.w
                           0x11FC, 0x0001, 0xFA19,  // move.b #1,$fffffa19.w: delay mode, divide by 4
                           0x5280,                  // loop: addq.l #1,d0
                           0x4A38, 0x1004,          // tst.b $1004.w
                           0x67F8,                  // beq.s loop
                           0x4E75});
  return code;
}

std::unique_ptr<Machine> booted() {
  auto m = Machine::create();
  EXPECT_TRUE(m->boot({}));
  return m;
}

TEST(Machine, UnknownAddressesReadAsFFAndIgnoreWrites) {
  auto m = booted();
  call(*m, {0x1039, 0x00FF, 0x9000,          // move.b $ff9000,d0
            0x11C0, 0x1000,                  // move.b d0,$1000.w
            0x33FC, 0x1234, 0x00FF, 0x9002,  // move.w #$1234,$ff9002
            0x3239, 0x00F0, 0x0000,          // move.w $f00000,d1
            0x31C1, 0x1002,                  // move.w d1,$1002.w
            0x33FC, 0x5678, 0x00E0, 0x0000,  // move.w #$5678,$e00000 (the ROM)
            0x31F9, 0x00E0, 0x0000, 0x1004,  // move.w $e00000,$1004.w
            0x4E75});                        // rts
  EXPECT_TRUE(m->at_rest());
  EXPECT_EQ(m->fault(), player::Fault::none);
  EXPECT_EQ(m->ram()[out_at], 0xFF);
  EXPECT_EQ(player::be16(m->ram(), out_at + 2), 0xFFFF);
  EXPECT_EQ(player::be16(m->ram(), out_at + 4), player::be16(player::tos_rom::image, 0));  // unchanged
  EXPECT_GE(m->unknown_accesses(), 3u);
}

// Only what the image and TOS put there may differ from zero after a boot, however the memory
// was written before it: by the host, by a call, or not at all.
TEST(Machine, EveryBootStartsFromClearedMemory) {
  const std::vector<std::uint8_t> image(64, 0x4E);
  auto reference = Machine::create();
  ASSERT_TRUE(reference->boot(image));
  const std::vector<std::uint8_t> booted_memory(reference->ram().begin(), reference->ram().end());
  constexpr std::uint32_t high = MemoryMap::ram_size - 16;

  auto written_by_host = Machine::create();
  written_by_host->ram()[high] = 0x55;
  written_by_host->ram()[out_at] = 0x55;
  ASSERT_TRUE(written_by_host->boot(image));
  EXPECT_TRUE(std::ranges::equal(written_by_host->ram(), booted_memory));

  auto booted_twice = booted();
  call(*booted_twice, {0x21FC, 0x1234, 0x5678, 0x1000,  // move.l #$12345678,$1000.w
                       0x4E75});
  ASSERT_EQ(player::be32(booted_twice->ram(), out_at), 0x12345678u);
  ASSERT_TRUE(booted_twice->boot(image));
  EXPECT_TRUE(std::ranges::equal(booted_twice->ram(), booted_memory));
}

TEST(Machine, FatalExceptionsStopTheTuneNotTheHost) {
  auto m = booted();
  call(*m, {0x3038, 0x1001, 0x4E75});  // move.w $1001.w,d0: an odd address
  EXPECT_EQ(m->fault(), player::Fault::exception);
  EXPECT_EQ(m->fault_vector(), 3);
  EXPECT_FALSE(m->at_rest());
  m->run_until(m->now() + 100000);  // still runs, harmlessly
  auto pterm = booted();
  call(*pterm, {0x4267, 0x4E41, 0x4E75});  // Pterm0
  EXPECT_EQ(pterm->fault(), player::Fault::terminated);
}

TEST(Machine, SoundChipThroughTheBus) {
  auto m = booted();
  call(*m, {0x41F9, 0x00FF, 0x8800,          // lea $ff8800,a0
            0x203C, 0x07FE, 0x080F,          // move.l #$07fe080f,d0
            0x01C8, 0x0000,                  // movep.l d0,0(a0): R7 = $fe, R8 = $0f (mirrors)
            0x20BC, 0x0909, 0x0A00,          // move.l #$09090a00,(a0): R9 = $0a
            0x10BC, 0x0008, 0x11D0, 0x1000,  // move.b #8,(a0) / move.b (a0),$1000.w
            0x11E8, 0x0002, 0x1001,          // move.b 2(a0),$1001.w
            0x10BC, 0x0009, 0x11D0, 0x1002,  // R9
            0x10BC, 0x0007, 0x11D0, 0x1003,  // R7
            0x4E75});
  ASSERT_TRUE(m->at_rest());
  EXPECT_EQ(m->ram()[out_at], 0x0F);
  EXPECT_EQ(m->ram()[out_at + 1], 0x0F);
  EXPECT_EQ(m->ram()[out_at + 2], 0x0A);
  EXPECT_EQ(m->ram()[out_at + 3], 0xFE);
  EXPECT_EQ(m->sound().ym().read(8), 0x0F);
}

// A byte write drives both halves of the data bus: the chip takes it at odd addresses too. A
// word write's lower half is not the chip's.
TEST(Machine, SoundChipTakesByteWritesToOddAddresses) {
  auto m = booted();
  const std::uint8_t mixer = m->sound().ym().read(7);
  call(*m, {0x13FC, 0x000A, 0x00FF, 0x8801,  // move.b #10,$ff8801: select R10
            0x13FC, 0x000C, 0x00FF, 0x8803,  // move.b #$0c,$ff8803
            0x33FC, 0x0B07, 0x00FF, 0x8800,  // move.w #$0b07,$ff8800: select R11, not R7
            0x33FC, 0x4401, 0x00FF, 0x8802,  // move.w #$4401,$ff8802: R11 = $44
            0x13FC, 0x0001, 0x00FF, 0x8805,  // move.b #1,$ff8805 (a mirror)
            0x13FC, 0x0003, 0x00FF, 0x8807,  // move.b #3,$ff8807
            0x4E75});
  ASSERT_TRUE(m->at_rest());
  EXPECT_EQ(m->sound().ym().read(10), 0x0C);
  EXPECT_EQ(m->sound().ym().read(11), 0x44);
  EXPECT_EQ(m->sound().ym().read(7), mixer);
  EXPECT_EQ(m->sound().ym().read(1), 0x03);
}

TEST(Machine, SuperFromUserStateAndFromSupervisorState) {
  auto user = booted();
  call(*user, {0x46FC, 0x0300,          // move.w #$0300,sr: user state
               0x42A7, 0x3F3C, 0x0020,  // Super(0)
               0x4E41, 0x5C8F,          // trap #1 / addq.l #6,sp
               0x21C0, 0x1000,          // move.l d0,$1000.w
               0x40F8, 0x1004,          // move.w sr,$1004.w
               0x2E40, 0x4E75});        // move.l d0,sp: the old supervisor stack / rts
  ASSERT_TRUE(user->at_rest());
  EXPECT_EQ(player::be32(user->ram(), out_at), MemoryMap::super_stack_top - 4);
  EXPECT_TRUE(player::be16(user->ram(), out_at + 4) & m68k::sr_s);

  auto super = booted();
  call(*super, {0x42A7, 0x3F3C, 0x0020, 0x4E41, 0x5C8F, 0x21C0, 0x1000, 0x40F8, 0x1004, 0x4E75});
  ASSERT_TRUE(super->at_rest());
  EXPECT_EQ(player::be32(super->ram(), out_at), MemoryMap::super_stack_top - 10) << "its stack as it was at the trap";
  EXPECT_TRUE(player::be16(super->ram(), out_at + 4) & m68k::sr_s) << "stays in supervisor state";
}

TEST(Machine, LineACallsReturnTheirVariables) {
  auto m = booted();
  call(*m, {0xA000, 0x21C8, 0x1000, 0x4E75});  // line-A init / move.l a0,$1000.w
  ASSERT_TRUE(m->at_rest());
  EXPECT_EQ(player::be32(m->ram(), out_at), player::tos_rom::linea_vars);
}

TEST(Machine, TimerBCountsDisplayedLines) {
  auto m = booted();
  const std::uint16_t handler[] = {0x52B8, 0x1000,          // addq.l #1,$1000.w
                                   0x08B8, 0x0000, 0xFA0F,  // bclr #0,$fffffa0f.w: end of interrupt
                                   0x4E73};                 // rte
  for (size_t i = 0; i < std::size(handler); ++i) player::put_be16(m->ram(), 0x2100 + 2 * i, handler[i]);
  call(*m, {0x21FC, 0x0000, 0x2100, 0x0120,  // move.l #$2100,$120.w: timer B's vector
            0x4238, 0xFA1B,                  // clr.b $fffffa1b.w: stop
            0x11FC, 0x0001, 0xFA21,          // move.b #1,$fffffa21.w: every line
            0x11FC, 0x0008, 0xFA1B,          // move.b #8,$fffffa1b.w: event count
            0x08F8, 0x0000, 0xFA07,          // bset #0,$fffffa07.w
            0x08F8, 0x0000, 0xFA13,          // bset #0,$fffffa13.w
            0x4E75});
  ASSERT_TRUE(m->at_rest());
  const std::uint32_t before = player::be32(m->ram(), out_at);
  const std::uint64_t frames = 50;
  m->run_until(m->now() + frames * Machine::vbl_cycles);
  EXPECT_EQ(player::be32(m->ram(), out_at) - before, frames * Machine::display_lines);
}

// A timer the running code starts fires on time, wherever the machine last stopped to bring
// its devices up to date: timer A with one count of 4 MFP clocks (13 CPU cycles) interrupts
// within the next loop of the waiting code, after delays that put its start anywhere in
// between, in both ways of running.
TEST(Machine, TimerStartedByTheCodeFiresOnTime) {
  for (bool reference : {false, true}) {
    for (std::uint16_t delay = 0; delay < 64; delay += 3) {
      auto m = booted();
      m->set_reference(reference);
      const std::uint16_t handler[] = {0x21C0, 0x1000,          // move.l d0,$1000.w
                                       0x4238, 0xFA19,          // clr.b $fffffa19.w: stop
                                       0x08B8, 0x0005, 0xFA0F,  // bclr #5,$fffffa0f.w: end of interrupt
                                       0x50F8, 0x1004,          // st $1004.w
                                       0x4E73};                 // rte
      for (size_t i = 0; i < std::size(handler); ++i) player::put_be16(m->ram(), 0x2100 + 2 * i, handler[i]);
      call(*m, then_timer_a_once({0x21FC, 0x0000, 0x2100, 0x0134,  // move.l #$2100,$134.w: timer A's vector
                                  0x4238, 0x1004,                  // clr.b $1004.w
                                  0x7000,                          // moveq #0,d0
                                  0x323C, delay,                   // move.w #delay,d1
                                  0x51C9, 0xFFFE}));               // dbra d1,*: 10 cycles a turn
      ASSERT_TRUE(m->at_rest());
      EXPECT_LE(player::be32(m->ram(), out_at), 1u) << "delay " << delay << (reference ? ", reference way" : "");
    }
  }
}

// Ending an interrupt lets a lower channel that became pending meanwhile in at once: timer D,
// enabled inside timer A's handler and stopped there once pending (so that no event of its own
// stops the machine), is taken straight after that handler's RTE, before the waiting code runs
// another instruction; the handler reads A's in-service bit as set. In both ways of running.
TEST(Machine, EndOfInterruptLetsAPendingChannelInAtOnce) {
  for (bool reference : {false, true}) {
    auto m = booted();
    m->set_reference(reference);
    const std::uint16_t timer_a[] = {0x4238, 0xFA19,                  // clr.b $fffffa19.w: stop
                                     0x11F8, 0xFA0F, 0x1008,          // move.b $fffffa0f.w,$1008.w
                                     0x08F8, 0x0004, 0xFA09,          // bset #4,$fffffa09.w: timer D on
                                     0x08F8, 0x0004, 0xFA15,          // bset #4,$fffffa15.w
                                     0x323C, 0x0014, 0x51C9, 0xFFFE,  // move.w #20,d1; dbra d1,*
                                     0x0238, 0x0070, 0xFA1D,          // andi.b #$70,$fffffa1d.w: D stops,
                                     0x7000,                          // pending; moveq #0,d0
                                     0x08B8, 0x0005, 0xFA0F,          // bclr #5,$fffffa0f.w: end of interrupt
                                     0x4E73};                         // rte
    const std::uint16_t timer_d[] = {0x21C0, 0x1000,                  // move.l d0,$1000.w
                                     0x08B8, 0x0004, 0xFA09,          // bclr #4,$fffffa09.w: timer D off
                                     0x08B8, 0x0004, 0xFA11,          // bclr #4,$fffffa11.w: end of interrupt
                                     0x50F8, 0x1004,                  // st $1004.w
                                     0x4E73};                         // rte
    for (size_t i = 0; i < std::size(timer_a); ++i) player::put_be16(m->ram(), 0x2100 + 2 * i, timer_a[i]);
    for (size_t i = 0; i < std::size(timer_d); ++i) player::put_be16(m->ram(), 0x2200 + 2 * i, timer_d[i]);
    call(*m, then_timer_a_once({0x21FC, 0x0000, 0x2100, 0x0134,  // move.l #$2100,$134.w: timer A's vector
                                0x21FC, 0x0000, 0x2200, 0x0110,  // move.l #$2200,$110.w: timer D's
                                0x4238, 0x1004}));               // clr.b $1004.w
    ASSERT_TRUE(m->at_rest());
    const char* way = reference ? "reference way" : "fast way";
    EXPECT_EQ(player::be32(m->ram(), out_at), 0u) << way;
    EXPECT_EQ(m->ram()[0x1008], 0x20) << way;
  }
}

// The DMA sound's frame counter reads as it is at the moment of the read, in both ways of
// running: polled every 26 cycles while it plays 50 kHz mono (a byte per 160 cycles), it moves
// on by at most one byte from one read to the next.
TEST(Machine, DmaCounterReadsAsItIsNow) {
  for (bool reference : {false, true}) {
    auto m = booted();
    m->set_reference(reference);
    call(*m, {0x41F8, 0x1000,          // lea $1000.w,a0
              0x11FC, 0x0083, 0x8921,  // move.b #$83,$ffff8921.w: mono, 50 kHz
              0x11FC, 0x0001, 0x8903,  // move.b #1,$ffff8903.w: from $10000
              0x4238, 0x8905,          // clr.b $ffff8905.w
              0x4238, 0x8907,          // clr.b $ffff8907.w
              0x11FC, 0x0002, 0x890F,  // move.b #2,$ffff890f.w: to $20000
              0x4238, 0x8911,          // clr.b $ffff8911.w
              0x4238, 0x8913,          // clr.b $ffff8913.w
              0x11FC, 0x0001, 0x8901,  // move.b #1,$ffff8901.w: play once
              0x323C, 0x00FF,          // move.w #255,d1
              0x10F8, 0x890D,          // loop: move.b $ffff890d.w,(a0)+: the counter's low byte
              0x51C9, 0xFFFA,          // dbra d1,loop
              0x4238, 0x8901,          // clr.b $ffff8901.w
              0x4E75});
    ASSERT_TRUE(m->at_rest());
    int largest_step = 0;
    for (std::uint32_t i = 1; i < 256; ++i)
      largest_step = std::max(largest_step, (m->ram()[out_at + i] - m->ram()[out_at + i - 1]) & 0xFF);
    EXPECT_EQ(largest_step, 1) << (reference ? "reference way" : "fast way");
    const int moved = (m->ram()[out_at + 255] - m->ram()[out_at]) & 0xFF;
    EXPECT_NEAR(moved, 255 * 26 / 160, 2);
  }
}

// ---- the test tune ----

std::vector<std::uint8_t> test_tune() {
  std::ifstream in(PLAYER_TEST_DATA "/test_tune.sndh", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
constexpr std::uint32_t results = MemoryMap::image_base + 0x80;
constexpr std::uint32_t ticks_at = results + 8;
constexpr std::uint32_t tos = results + 12;

std::uint32_t result(player::SndhPlayer& p, std::uint32_t at) { return player::be32(p.machine().ram(), at); }

void render_seconds(player::SndhPlayer& p, double seconds) {
  std::vector<std::int16_t> s(size_t(seconds * p.output().sample_rate) * size_t(p.output().channels));
  p.render(s);
}

TEST(TuneMachine, TosCallsAnswerAsTunesExpect) {
  player::SndhPlayer p;
  ASSERT_EQ(p.play(test_tune(), 8), player::player_ok);
  const std::uint32_t image_end = MemoryMap::image_base + std::uint32_t(test_tune().size());
  const std::uint32_t heap = result(p, tos);
  EXPECT_GE(heap, image_end + MemoryMap::image_workspace) << "Malloc leaves room after the image";
  EXPECT_EQ(heap % 4, 0u);
  EXPECT_EQ(result(p, tos + 4), MemoryMap::screen_base - heap - 1000) << "Malloc(-1): what is left";
  EXPECT_EQ(result(p, tos + 8), 0x12342000u) << "Supexec runs in supervisor state and returns d0";
  EXPECT_EQ(result(p, tos + 12), 0xFFFFFFFFu) << "Super(1): in supervisor state";
  EXPECT_EQ(result(p, tos + 16), 11u) << "Giaccess writes and reads a register";
  EXPECT_EQ(result(p, tos + 20), 3u) << "the _SND cookie: YM and DMA sound";
  EXPECT_EQ(result(p, tos + 24), player::be32(p.machine().ram(), 0x114)) << "Setexc(-1) reads a vector";
  EXPECT_NE(result(p, tos + 28), 0u);
  EXPECT_LT(result(p, tos + 28), 0x1000000u) << "Random: 24 bits";
  EXPECT_GE(result(p, tos + 32), 1u) << "Vsync waits for a frame";
  EXPECT_EQ(result(p, tos + 36), player::tos_rom::kbdv_table);
  // Dosound runs its list on the 50 Hz tick.
  render_seconds(p, 0.1);
  EXPECT_EQ(p.machine().sound().ym().read(0), 0x55);
  EXPECT_EQ(p.machine().sound().ym().read(1), 0x02);
}

TEST(TuneMachine, SystemTickAndVblCountAsOnAnSt) {
  player::SndhPlayer p;
  ASSERT_EQ(p.play(test_tune(), 2), player::player_ok);
  render_seconds(p, 2);
  const double seconds = double(p.machine().now()) / player::cpu_hz;
  EXPECT_NEAR(result(p, 0x4BA), 200 * seconds, 1.5) << "_hz_200";
  EXPECT_NEAR(result(p, 0x466), seconds * player::cpu_hz / Machine::vbl_cycles, 1.5) << "_frclock";
}

TEST(TuneMachine, TimerInterruptsRunWithTheCpu) {
  player::SndhPlayer p;
  ASSERT_EQ(p.play(test_tune(), 3), player::player_ok);
  const std::uint64_t start = p.machine().now();
  const std::uint32_t ticks = result(p, ticks_at);
  render_seconds(p, 1);
  const double seconds = double(p.machine().now() - start) / player::cpu_hz;
  EXPECT_NEAR(result(p, ticks_at) - ticks, 2457600.0 / (10 * 111) * seconds, 1.5);
}

TEST(TuneMachine, DmaFrameEndsCountOnTimerA) {
  player::SndhPlayer p;
  ASSERT_EQ(p.play(test_tune(), 4), player::player_ok);
  const std::uint64_t start = p.machine().now();
  const std::uint32_t ticks = result(p, ticks_at);
  render_seconds(p, 1);
  const double seconds = double(p.machine().now() - start) / player::cpu_hz;
  EXPECT_NEAR(result(p, ticks_at) - ticks, 50066.0 / 100 / 10 * seconds, 1.5);
  EXPECT_EQ(p.machine().sound().microwire().mixer(), 2);
}

}  // namespace
