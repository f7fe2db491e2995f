// The MFP on its own: timer periods for every prescaler, counters, reloads, event counting, and
// the interrupt registers' rules (enable, pending, mask, in service, vectors, edges).
#include <gtest/gtest.h>

#include "player/machine.h"
#include "player/mfp.h"

namespace {

using player::Mfp;
constexpr std::uint64_t hz = player::cpu_hz;
constexpr std::array<std::uint32_t, 8> prescales = {0, 4, 10, 16, 50, 64, 100, 200};

// An MFP as TOS leaves it, with only timer A's channel enabled and unmasked.
Mfp timer_a_mfp(std::uint8_t mode, std::uint8_t data, std::uint64_t now = 0) {
  Mfp m(hz);
  m.reset(now);
  m.write(Mfp::vr, 0x48, now);
  m.write(Mfp::iera, 0x20, now);
  m.write(Mfp::imra, 0x20, now);
  m.write(Mfp::tadr, data, now);
  m.write(Mfp::tacr, mode, now);
  return m;
}

// CPU cycle of the n-th underflow of a timer started at cycle 0 (the MFP's own clock, rounded up).
std::uint64_t underflow(std::uint64_t n, std::uint32_t prescale, std::uint32_t data) {
  return (n * prescale * data * hz + Mfp::clock_hz - 1) / Mfp::clock_hz;
}

TEST(Mfp, TimerPeriodsForEveryPrescalerAndData) {
  for (std::uint8_t mode = 1; mode <= 7; ++mode)
    for (int data : {1, 2, 100, 0}) {
      const std::uint32_t count = data ? std::uint32_t(data) : 256;
      Mfp m = timer_a_mfp(mode, std::uint8_t(data));
      for (std::uint64_t n = 1; n <= 5; ++n) {
        const std::uint64_t at = m.next_event();
        ASSERT_EQ(at, underflow(n, prescales[mode], count)) << "mode " << int(mode) << " data " << data;
        m.advance(at - 1);
        EXPECT_FALSE(m.pending() & (1 << Mfp::timer_a_channel));
        m.advance(at);
        EXPECT_TRUE(m.pending() & (1 << Mfp::timer_a_channel));
        EXPECT_EQ(m.acknowledge(), 0x40 | Mfp::timer_a_channel);
        m.write(Mfp::isra, 0, at);
      }
    }
}

TEST(Mfp, CounterCountsDownAndReloadsOnlyAtUnderflow) {
  Mfp m = timer_a_mfp(7, 100);  // 12288 Hz counter clock
  const std::uint64_t tick = hz * 200 / Mfp::clock_hz;
  EXPECT_EQ(m.read(Mfp::tadr, 0), 100);
  EXPECT_EQ(m.read(Mfp::tadr, 40 * tick + tick / 2), 60);
  m.write(Mfp::tadr, 10, 50 * tick);  // running: only the reload changes
  EXPECT_EQ(m.next_event(), underflow(1, 200, 100));
  m.advance(m.next_event());
  EXPECT_EQ(m.next_event(), (std::uint64_t(100 + 10) * 200 * hz + Mfp::clock_hz - 1) / Mfp::clock_hz);
  // Stopped, the count holds; started again, it goes on from there.
  const std::uint64_t t = m.next_event() - 5 * tick - tick / 2;
  EXPECT_EQ(m.read(Mfp::tadr, t), 6);
  m.write(Mfp::tacr, 0, t);
  EXPECT_EQ(m.next_event(), Mfp::never);
  EXPECT_EQ(m.read(Mfp::tadr, t + 1000 * tick), 6);
  m.write(Mfp::tacr, 7, t + 1000 * tick);
  EXPECT_EQ(m.read(Mfp::tadr, t + 1000 * tick), 6);
  // Stopped, a data write loads the counter too.
  m.write(Mfp::tacr, 0, t + 2000 * tick);
  m.write(Mfp::tadr, 0, t + 2000 * tick);
  EXPECT_EQ(m.read(Mfp::tadr, t + 2000 * tick), 0);  // 256 reads as 0
}

TEST(Mfp, TimersCAndDShareOneControlRegister) {
  Mfp m(hz);
  m.reset(0);
  m.write(Mfp::ierb, 0x30, 0);
  m.write(Mfp::tcdr, 192, 0);
  m.write(Mfp::tddr, 2, 0);
  m.write(Mfp::tcdcr, 0x50, 0);  // C: divide by 64
  const std::uint64_t c_at = m.next_event();
  EXPECT_EQ(c_at, underflow(1, 64, 192));  // 200 Hz
  m.write(Mfp::tcdcr, 0x51, c_at / 2);     // D starts; C goes on undisturbed
  EXPECT_EQ(m.read(Mfp::tcdcr, c_at / 2), 0x51);
  m.advance(c_at);
  EXPECT_TRUE(m.pending() & (1 << Mfp::timer_c_channel));
}

// A timer whose interrupt is disabled counts on all the same: a reload written while it runs
// takes effect at its next underflow, and enabling its channel later finds it on time.
TEST(Mfp, TimerWithItsInterruptDisabledKeepsCounting) {
  const std::uint64_t tick = hz * 200 / Mfp::clock_hz;  // a little under one counter step
  auto at_step = [](std::uint64_t n) { return (n * 200 * hz + Mfp::clock_hz - 1) / Mfp::clock_hz; };
  Mfp m(hz);
  m.reset(0);
  m.write(Mfp::tddr, 100, 0);
  m.write(Mfp::tcdcr, 0x07, 0);  // D: divide by 200; its channel stays disabled
  m.advance(at_step(50));
  EXPECT_EQ(m.next_event(), Mfp::never);
  m.write(Mfp::tddr, 7, at_step(250));                       // underflows at steps 100, 200, 300, 307, 314
  EXPECT_EQ(m.read(Mfp::tddr, at_step(305) + tick / 2), 2);  // 307 - 305
  m.write(Mfp::ierb, 0x10, at_step(310));
  EXPECT_EQ(m.next_event(), at_step(314));
}

TEST(Mfp, EventCountModeCountsTimerAInputs) {
  Mfp m = timer_a_mfp(8, 3);
  EXPECT_EQ(m.next_event(), Mfp::never);
  for (int i = 0; i < 2; ++i) m.timer_a_event();
  EXPECT_FALSE(m.pending());
  EXPECT_EQ(m.read(Mfp::tadr, 0), 1);
  m.timer_a_event();
  EXPECT_TRUE(m.pending() & (1 << Mfp::timer_a_channel));
  EXPECT_EQ(m.read(Mfp::tadr, 0), 3);
}

TEST(Mfp, InterruptRegisterRules) {
  Mfp m(hz);
  m.reset(0);
  m.write(Mfp::vr, 0x48, 0);
  m.write(Mfp::tadr, 1, 0);
  m.write(Mfp::tbdr, 1, 0);
  m.write(Mfp::tacr, 1, 0);
  m.write(Mfp::tbcr, 1, 0);
  const std::uint64_t t = 100;  // both timers have run out by now
  m.advance(t);
  EXPECT_EQ(m.pending(), 0) << "disabled channels never become pending";
  m.write(Mfp::iera, 0x21, t);  // timers A (13) and B (8)
  m.advance(t + 10);
  EXPECT_EQ(m.pending(), (1 << 13) | (1 << 8));
  EXPECT_FALSE(m.interrupt_request()) << "masked: pending, but no request";
  m.write(Mfp::imra, 0x01, t + 10);  // unmask B only
  EXPECT_TRUE(m.interrupt_request());
  EXPECT_EQ(m.acknowledge(), 0x48);  // vector base $40 | channel 8
  EXPECT_EQ(m.in_service(), 1 << 8);
  EXPECT_FALSE(m.interrupt_request());
  m.write(Mfp::imra, 0x21, t + 10);  // A is above B in service: it gets through
  EXPECT_TRUE(m.interrupt_request());
  EXPECT_EQ(m.acknowledge(), 0x4D);
  EXPECT_EQ(m.in_service(), (1 << 13) | (1 << 8));
  m.write(Mfp::tacr, 0, t + 10);  // A stops; B goes on
  // Writing 1 leaves a bit, 0 clears it.
  m.write(Mfp::isra, std::uint8_t(~0x20), t + 10);
  EXPECT_EQ(m.in_service(), 1 << 8);
  m.advance(t + 20);
  EXPECT_TRUE(m.pending() & (1 << 8));
  EXPECT_FALSE(m.interrupt_request()) << "B is still in service";
  m.write(Mfp::ipra, std::uint8_t(~0x01), t + 20);
  EXPECT_FALSE(m.pending() & (1 << 8));
  // Disabling a channel drops its pending request.
  m.advance(t + 30);
  m.write(Mfp::iera, 0x20, t + 30);
  EXPECT_FALSE(m.pending() & (1 << 8));
  // Automatic end of interrupt: nothing stays in service.
  m.write(Mfp::vr, 0x40, t + 30);
  EXPECT_EQ(m.in_service(), 0);
  m.write(Mfp::tacr, 1, t + 30);
  m.advance(t + 50);
  EXPECT_EQ(m.acknowledge(), 0x4D);
  EXPECT_EQ(m.in_service(), 0);
  EXPECT_EQ(m.acknowledge(), -1);  // nothing due
}

TEST(Mfp, InputLinesInterruptOnTheActiveEdge) {
  Mfp m(hz);
  m.reset(0);
  m.write(Mfp::iera, 0x80, 0);  // line 7: channel 15
  m.set_input(7, true);
  m.set_input(7, false);
  EXPECT_TRUE(m.pending() & 0x8000) << "active edge register 0: falling edge";
  m.write(Mfp::ipra, 0x7F, 0);
  m.set_input(7, true);
  EXPECT_FALSE(m.pending());
  m.write(Mfp::aer, 0x80, 0);  // rising edge now: the line is high, so this is an edge too
  EXPECT_TRUE(m.pending() & 0x8000);
  EXPECT_EQ(m.read(Mfp::gpip, 0) & 0x80, 0x80);
}

}  // namespace
