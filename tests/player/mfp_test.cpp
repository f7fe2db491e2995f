// The MFP on its own: timer periods for every prescaler, counters, reloads, event counting, and
// the interrupt registers' rules (enable, pending, mask, in service, vectors, edges).
#include <gtest/gtest.h>

#include "machine.h"
#include "mfp.h"

namespace {

using player::Mfp;
constexpr uint64_t kHz = player::kCpuHz;
constexpr std::array<uint32_t, 8> kPrescale = {0, 4, 10, 16, 50, 64, 100, 200};

// An MFP as TOS leaves it, with only timer A's channel enabled and unmasked.
Mfp timer_a_mfp(uint8_t mode, uint8_t data, uint64_t now = 0) {
  Mfp m(kHz);
  m.reset(now);
  m.write(Mfp::kVr, 0x48, now);
  m.write(Mfp::kIera, 0x20, now);
  m.write(Mfp::kImra, 0x20, now);
  m.write(Mfp::kTadr, data, now);
  m.write(Mfp::kTacr, mode, now);
  return m;
}

// CPU cycle of the n-th underflow of a timer started at cycle 0 (the MFP's own clock, rounded up).
uint64_t underflow(uint64_t n, uint32_t prescale, uint32_t data) {
  return (n * prescale * data * kHz + Mfp::kClockHz - 1) / Mfp::kClockHz;
}

TEST(Mfp, TimerPeriodsForEveryPrescalerAndData) {
  for (uint8_t mode = 1; mode <= 7; ++mode)
    for (int data : {1, 2, 100, 0}) {
      const uint32_t count = data ? uint32_t(data) : 256;
      Mfp m = timer_a_mfp(mode, uint8_t(data));
      for (uint64_t n = 1; n <= 5; ++n) {
        const uint64_t at = m.next_event();
        ASSERT_EQ(at, underflow(n, kPrescale[mode], count)) << "mode " << int(mode) << " data " << data;
        m.advance(at - 1);
        EXPECT_FALSE(m.pending() & (1 << Mfp::kTimerAChannel));
        m.advance(at);
        EXPECT_TRUE(m.pending() & (1 << Mfp::kTimerAChannel));
        EXPECT_EQ(m.acknowledge(), 0x40 | Mfp::kTimerAChannel);
        m.write(Mfp::kIsra, 0, at);
      }
    }
}

TEST(Mfp, CounterCountsDownAndReloadsOnlyAtUnderflow) {
  Mfp m = timer_a_mfp(7, 100);  // 12288 Hz counter clock
  const uint64_t tick = kHz * 200 / Mfp::kClockHz;
  EXPECT_EQ(m.read(Mfp::kTadr, 0), 100);
  EXPECT_EQ(m.read(Mfp::kTadr, 40 * tick + tick / 2), 60);
  m.write(Mfp::kTadr, 10, 50 * tick);  // running: only the reload changes
  EXPECT_EQ(m.next_event(), underflow(1, 200, 100));
  m.advance(m.next_event());
  EXPECT_EQ(m.next_event(), (uint64_t(100 + 10) * 200 * kHz + Mfp::kClockHz - 1) / Mfp::kClockHz);
  // Stopped, the count holds; started again, it goes on from there.
  const uint64_t t = m.next_event() - 5 * tick - tick / 2;
  EXPECT_EQ(m.read(Mfp::kTadr, t), 6);
  m.write(Mfp::kTacr, 0, t);
  EXPECT_EQ(m.next_event(), Mfp::kNever);
  EXPECT_EQ(m.read(Mfp::kTadr, t + 1000 * tick), 6);
  m.write(Mfp::kTacr, 7, t + 1000 * tick);
  EXPECT_EQ(m.read(Mfp::kTadr, t + 1000 * tick), 6);
  // Stopped, a data write loads the counter too.
  m.write(Mfp::kTacr, 0, t + 2000 * tick);
  m.write(Mfp::kTadr, 0, t + 2000 * tick);
  EXPECT_EQ(m.read(Mfp::kTadr, t + 2000 * tick), 0);  // 256 reads as 0
}

TEST(Mfp, TimersCAndDShareOneControlRegister) {
  Mfp m(kHz);
  m.reset(0);
  m.write(Mfp::kIerb, 0x30, 0);
  m.write(Mfp::kTcdr, 192, 0);
  m.write(Mfp::kTddr, 2, 0);
  m.write(Mfp::kTcdcr, 0x50, 0);  // C: divide by 64
  const uint64_t c_at = m.next_event();
  EXPECT_EQ(c_at, underflow(1, 64, 192));  // 200 Hz
  m.write(Mfp::kTcdcr, 0x51, c_at / 2);    // D starts; C goes on undisturbed
  EXPECT_EQ(m.read(Mfp::kTcdcr, c_at / 2), 0x51);
  m.advance(c_at);
  EXPECT_TRUE(m.pending() & (1 << Mfp::kTimerCChannel));
}

TEST(Mfp, EventCountModeCountsTimerAInputs) {
  Mfp m = timer_a_mfp(8, 3);
  EXPECT_EQ(m.next_event(), Mfp::kNever);
  for (int i = 0; i < 2; ++i) m.timer_a_event();
  EXPECT_FALSE(m.pending());
  EXPECT_EQ(m.read(Mfp::kTadr, 0), 1);
  m.timer_a_event();
  EXPECT_TRUE(m.pending() & (1 << Mfp::kTimerAChannel));
  EXPECT_EQ(m.read(Mfp::kTadr, 0), 3);
}

TEST(Mfp, InterruptRegisterRules) {
  Mfp m(kHz);
  m.reset(0);
  m.write(Mfp::kVr, 0x48, 0);
  m.write(Mfp::kTadr, 1, 0);
  m.write(Mfp::kTbdr, 1, 0);
  m.write(Mfp::kTacr, 1, 0);
  m.write(Mfp::kTbcr, 1, 0);
  const uint64_t t = 100;  // both timers have run out by now
  m.advance(t);
  EXPECT_EQ(m.pending(), 0) << "disabled channels never become pending";
  m.write(Mfp::kIera, 0x21, t);  // timers A (13) and B (8)
  m.advance(t + 10);
  EXPECT_EQ(m.pending(), (1 << 13) | (1 << 8));
  EXPECT_FALSE(m.interrupt_request()) << "masked: pending, but no request";
  m.write(Mfp::kImra, 0x01, t + 10);  // unmask B only
  EXPECT_TRUE(m.interrupt_request());
  EXPECT_EQ(m.acknowledge(), 0x48);  // vector base $40 | channel 8
  EXPECT_EQ(m.in_service(), 1 << 8);
  EXPECT_FALSE(m.interrupt_request());
  m.write(Mfp::kImra, 0x21, t + 10);  // A is above B in service: it gets through
  EXPECT_TRUE(m.interrupt_request());
  EXPECT_EQ(m.acknowledge(), 0x4D);
  EXPECT_EQ(m.in_service(), (1 << 13) | (1 << 8));
  m.write(Mfp::kTacr, 0, t + 10);  // A stops; B goes on
  // Writing 1 leaves a bit, 0 clears it.
  m.write(Mfp::kIsra, uint8_t(~0x20), t + 10);
  EXPECT_EQ(m.in_service(), 1 << 8);
  m.advance(t + 20);
  EXPECT_TRUE(m.pending() & (1 << 8));
  EXPECT_FALSE(m.interrupt_request()) << "B is still in service";
  m.write(Mfp::kIpra, uint8_t(~0x01), t + 20);
  EXPECT_FALSE(m.pending() & (1 << 8));
  // Disabling a channel drops its pending request.
  m.advance(t + 30);
  m.write(Mfp::kIera, 0x20, t + 30);
  EXPECT_FALSE(m.pending() & (1 << 8));
  // Automatic end of interrupt: nothing stays in service.
  m.write(Mfp::kVr, 0x40, t + 30);
  EXPECT_EQ(m.in_service(), 0);
  m.write(Mfp::kTacr, 1, t + 30);
  m.advance(t + 50);
  EXPECT_EQ(m.acknowledge(), 0x4D);
  EXPECT_EQ(m.in_service(), 0);
  EXPECT_EQ(m.acknowledge(), -1);  // nothing due
}

TEST(Mfp, InputLinesInterruptOnTheActiveEdge) {
  Mfp m(kHz);
  m.reset(0);
  m.write(Mfp::kIera, 0x80, 0);  // line 7: channel 15
  m.set_input(7, true);
  m.set_input(7, false);
  EXPECT_TRUE(m.pending() & 0x8000) << "active edge register 0: falling edge";
  m.write(Mfp::kIpra, 0x7F, 0);
  m.set_input(7, true);
  EXPECT_FALSE(m.pending());
  m.write(Mfp::kAer, 0x80, 0);  // rising edge now: the line is high, so this is an edge too
  EXPECT_TRUE(m.pending() & 0x8000);
  EXPECT_EQ(m.read(Mfp::kGpip, 0) & 0x80, 0x80);
}

}  // namespace
