// What single-step vectors cannot see: the bus interface, interrupts and the mask, STOP,
// exception frames across user/supervisor switches, trace, double faults and independence of
// instances. Programs are a few hand-assembled words.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "player/cpu/cpu.h"

namespace {

// Runs short machine-code programs on a CPU wired to a fake 64 KB bus and checks registers, stack
// frames, cycle counts and bus traffic after stepping. A test usually builds a Machine, calls
// start to place code, vectors and registers, adjusts registers or the interrupt level, then
// steps. start overwrites the registers, so changes to them come after it, through a copy handed
// back to set_registers. Code, handlers and the two stacks sit at separate addresses, so pc and
// the stack pointers show which path was taken.
constexpr std::uint32_t code_at = 0x1000;
constexpr std::uint32_t handlers_at = 0x3000;
constexpr std::uint32_t ssp_at = 0x8000;
constexpr std::uint32_t usp_at = 0x6000;

struct Access {
  char kind;  // 'r' or 'w'
  int size;   // 1 or 2 bytes
  std::uint32_t address;
  std::uint32_t value;
  bool operator==(const Access&) const = default;
};

// 64 KB of memory behind the bus interface, with a log of data accesses when asked.
class TestBus final : public m68k::Bus {
 public:
  std::vector<std::uint8_t> mem = std::vector<std::uint8_t>(0x10000);
  std::vector<Access> log;
  // Handed to the CPU on acknowledge: autovector selects vector 24 + level, another value is used
  // as the vector number itself.
  int vector_on_ack = autovector;
  int acknowledged_level = 0;
  int device_resets = 0;

  std::uint8_t read8(std::uint32_t a) override {
    std::uint8_t v = a < mem.size() ? mem[a] : 0xFF;
    log.push_back({'r', 1, a, v});
    return v;
  }
  std::uint16_t read16(std::uint32_t a) override {
    // Words are big-endian. If the second byte falls outside mem, the read gives $FFFF.
    std::uint16_t v = a + 1 < mem.size() ? std::uint16_t(mem[a] << 8 | mem[a + 1]) : 0xFFFF;
    log.push_back({'r', 2, a, v});
    return v;
  }
  void write8(std::uint32_t a, std::uint8_t v) override {
    log.push_back({'w', 1, a, v});
    if (a < mem.size()) mem[a] = v;
  }
  void write16(std::uint32_t a, std::uint16_t v) override {
    log.push_back({'w', 2, a, v});
    if (a + 1 < mem.size()) {
      mem[a] = std::uint8_t(v >> 8);
      mem[a + 1] = std::uint8_t(v);
    }
  }
  void reset_devices() override { ++device_resets; }
  int acknowledge_interrupt(int level) override {
    acknowledged_level = level;
    return vector_on_ack;
  }

  std::vector<Access> writes() const {
    std::vector<Access> w;
    for (const auto& a : log)
      if (a.kind == 'w') w.push_back(a);
    return w;
  }
};

struct Machine {
  TestBus bus;
  m68k::Cpu cpu{bus};

  // Writes mem directly, so setup leaves no entry in the log; there is no range check, so a + 1
  // must stay below $10000.
  void set16(std::uint32_t a, std::uint16_t v) {
    bus.mem[a] = std::uint8_t(v >> 8);
    bus.mem[a + 1] = std::uint8_t(v);
  }
  void set32(std::uint32_t a, std::uint32_t v) {
    set16(a, std::uint16_t(v >> 16));
    set16(a + 2, std::uint16_t(v));
  }
  std::uint16_t get16(std::uint32_t a) const { return std::uint16_t(bus.mem[a] << 8 | bus.mem[a + 1]); }
  std::uint32_t get32(std::uint32_t a) const { return std::uint32_t(get16(a)) << 16 | get16(a + 2); }

  // Loads the code at code_at and starts there with the given status register.
  void start(std::initializer_list<std::uint16_t> code, std::uint16_t sr = 0x2700) {
    std::uint32_t a = code_at;
    for (std::uint16_t w : code) set16(a, w), a += 2;
    // Each vector gets its own handler, 16 bytes apart, so pc alone tells which exception was
    // taken: vector 35 leads to $3230. Vectors 0 and 1 are left out because reset reads them as
    // the stack pointer and pc.
    for (int v = 2; v < 64; ++v) set32(std::uint32_t(v) * 4, handlers_at + std::uint32_t(v) * 0x10);
    m68k::Registers r;
    r.sr = sr;
    r.pc = code_at;
    r.usp = usp_at;
    r.ssp = ssp_at;
    cpu.set_registers(r);
    bus.log.clear();
  }
  static std::uint32_t handler(int vector) { return handlers_at + std::uint32_t(vector) * 0x10; }
  m68k::Registers regs() const { return cpu.registers(); }
};

// ---- the bus interface ----

TEST(Bus, EachSizeReachesTheBusAsItsWordAndByteAccesses) {
  Machine m;
  // move.b d0,$2001.w / move.w d0,$2002.w / move.l d0,$2004.w / move.l d0,$ff002008
  m.start({0x11C0, 0x2001, 0x31C0, 0x2002, 0x21C0, 0x2004, 0x23C0, 0xFF00, 0x2008});
  auto r = m.regs();
  r.d[0] = 0x11223344;
  m.cpu.set_registers(r);
  m.bus.log.clear();
  for (int i = 0; i < 4; ++i) m.cpu.step();
  const std::vector<Access> want = {
      {'w', 1, 0x2001, 0x44},   {'w', 2, 0x2002, 0x3344}, {'w', 2, 0x2004, 0x1122},
      {'w', 2, 0x2006, 0x3344}, {'w', 2, 0x2008, 0x1122}, {'w', 2, 0x200A, 0x3344},  // top byte dropped
  };
  EXPECT_EQ(m.bus.writes(), want);
}

// The program itself lives in the mapped RAM, so start, which fills bus.mem, is not used. The log
// must hold the device write alone: neither the instruction fetches nor the store to $2000 may
// reach the bus. The short address $8800 sign-extends to $FFFF8800 and goes out on 24 bits as
// $FF8800.
TEST(Bus, MappedRamIsNotSeenByTheBusButDevicesAre) {
  Machine m;
  std::vector<std::uint8_t> ram(0x4000);
  auto put = [&](std::uint32_t a, std::uint16_t v) {
    ram[a] = std::uint8_t(v >> 8);
    ram[a + 1] = std::uint8_t(v);
  };
  // move.w d0,$2000.w (RAM) / move.b d0,$8800.w is $ffff8800 (a device) / bra.s *
  put(code_at, 0x31C0);
  put(code_at + 2, 0x2000);
  put(code_at + 4, 0x11C0);
  put(code_at + 6, 0x8800);
  put(code_at + 8, 0x60FE);
  m.cpu.map_ram(ram);
  m68k::Registers r;
  r.pc = code_at;
  r.ssp = ssp_at;
  r.d[0] = 0xABCD;
  m.cpu.set_registers(r);
  m.bus.log.clear();
  for (int i = 0; i < 3; ++i) m.cpu.step();
  EXPECT_EQ(ram[0x2000], 0xAB);
  EXPECT_EQ(ram[0x2001], 0xCD);
  const std::vector<Access> want = {{'w', 1, 0xFF8800, 0xCD}};
  EXPECT_EQ(m.bus.log, want);
}

TEST(Bus, ResetInstructionResetsTheDevicesOnly) {
  Machine m;
  m.start({0x4E70, 0x4E71});  // reset / nop
  EXPECT_EQ(m.cpu.step(), 132);
  EXPECT_EQ(m.bus.device_resets, 1);
  EXPECT_EQ(m.regs().pc, code_at + 2);
}

// ---- interrupts ----

TEST(Interrupts, TakenOnlyAboveTheMaskExceptLevelSeven) {
  struct Case {
    int mask, level;
    bool taken;
  };
  for (const Case c : {Case{0, 1, true}, Case{3, 4, true}, Case{4, 4, false}, Case{6, 5, false}, Case{7, 6, false},
                       Case{7, 7, true}}) {
    Machine m;
    // All five condition codes are set so that the stacked copy shows them saved along with the
    // mask. Mask 3 gives $231F; level 4 then leads to vector 28, at $31C0, with the mask raised to
    // 4.
    const std::uint16_t sr = std::uint16_t(0x2000 | c.mask << 8 | 0x1F);
    m.start({0x4E71, 0x4E71}, sr);  // nop / nop
    m.cpu.set_interrupt_level(c.level);
    int cycles = m.cpu.step();
    auto r = m.regs();
    SCOPED_TRACE(testing::Message() << "mask " << c.mask << " level " << c.level);
    if (!c.taken) {
      EXPECT_EQ(r.pc, code_at + 2);
      continue;
    }
    EXPECT_EQ(cycles, 44);
    EXPECT_EQ(r.pc, Machine::handler(24 + c.level));
    EXPECT_EQ((r.sr >> 8) & 7, c.level);
    // The frame is 6 bytes: the status register at the new stack pointer, then the return address,
    // which is still the first nop because the interrupt comes before it runs.
    EXPECT_EQ(r.ssp, ssp_at - 6);
    EXPECT_EQ(m.get16(ssp_at - 6), sr);
    EXPECT_EQ(m.get32(ssp_at - 4), code_at);
    EXPECT_EQ(m.bus.acknowledged_level, c.level);
  }
}

TEST(Interrupts, FromUserStateUsesTheSupervisorStack) {
  Machine m;
  m.start({0x4E71}, 0x0000);
  m.cpu.set_interrupt_level(3);
  m.cpu.step();
  auto r = m.regs();
  EXPECT_TRUE(r.sr & m68k::sr_s);
  EXPECT_EQ(r.usp, usp_at);
  EXPECT_EQ(r.ssp, ssp_at - 6);
  EXPECT_EQ(m.get16(ssp_at - 6), 0x0000);
}

TEST(Interrupts, DeviceVectorIsUsedWhenGiven) {
  Machine m;
  m.start({0x4E71}, 0x2300);
  m.bus.vector_on_ack = 0x45;
  m.set32(0x45 * 4, 0x4000);
  m.cpu.set_interrupt_level(6);
  m.cpu.step();
  EXPECT_EQ(m.regs().pc, 0x4000u);
}

TEST(Interrupts, LevelSevenInterruptsOncePerAssertion) {
  Machine m;
  m.start({0x4E71}, 0x2000);
  m.set16(Machine::handler(31), 0x4E71);  // nop
  m.set16(Machine::handler(31) + 2, 0x4E71);
  m.cpu.set_interrupt_level(7);
  m.cpu.step();
  EXPECT_EQ(m.regs().pc, Machine::handler(31));
  m.cpu.step();  // held at 7, mask now 7: the handler runs on
  EXPECT_EQ(m.regs().pc, Machine::handler(31) + 2);
  // Level 7 ignores the mask but is taken on the rise to 7, not while it is held. Dropping to 0
  // and returning makes a second rise, so a second 6-byte frame is stacked.
  m.cpu.set_interrupt_level(0);
  m.cpu.set_interrupt_level(7);
  m.cpu.step();
  EXPECT_EQ(m.regs().pc, Machine::handler(31));
  EXPECT_EQ(m.regs().ssp, ssp_at - 12);
}

TEST(Interrupts, StopWaitsAndResumesAfterTheStop) {
  Machine m;
  // stop loads the status register with its operand, which lowers the mask from start's 7 to 0;
  // otherwise level 2 could not end the wait.
  m.start({0x4E72, 0x2000, 0x4E71});  // stop #$2000 / nop
  m.cpu.step();
  EXPECT_TRUE(m.cpu.stopped());
  EXPECT_EQ(m.regs().sr, 0x2000);
  EXPECT_EQ(m.cpu.step(), 4);
  EXPECT_TRUE(m.cpu.stopped());
  m.cpu.set_interrupt_level(2);
  m.cpu.step();
  EXPECT_FALSE(m.cpu.stopped());
  EXPECT_EQ(m.regs().pc, Machine::handler(26));
  // stop is two words long, so the return address is 4 bytes on and an rte would continue at the
  // nop.
  EXPECT_EQ(m.get32(m.regs().ssp + 2), code_at + 4);
}

// ---- exception frames and the two stacks ----

TEST(Exceptions, TrapAndRteSwitchStacksAndBack) {
  Machine m;
  m.start({0x4E43, 0x4E71}, 0x0004);      // trap #3 / nop, from user state with Z set
  m.set16(Machine::handler(35), 0x4E73);  // rte
  m.cpu.step();
  auto r = m.regs();
  EXPECT_EQ(r.pc, Machine::handler(35));
  EXPECT_EQ(r.sr & (m68k::sr_s | m68k::sr_t), m68k::sr_s);
  EXPECT_EQ(r.usp, usp_at);
  EXPECT_EQ(r.ssp, ssp_at - 6);
  EXPECT_EQ(m.get16(ssp_at - 6), 0x0004);
  // A trap stacks the address after itself, so rte does not run it again. Trap 3 uses vector 32 +
  // 3 = 35.
  EXPECT_EQ(m.get32(ssp_at - 4), code_at + 2);
  m.cpu.step();
  r = m.regs();
  EXPECT_EQ(r.pc, code_at + 2);
  EXPECT_EQ(r.sr, 0x0004);
  EXPECT_EQ(r.usp, usp_at);
  EXPECT_EQ(r.ssp, ssp_at);
}

TEST(Exceptions, InstructionsThatNeverRunStackTheirOwnAddress) {
  struct Case {
    const char* what;
    std::uint16_t op, ext;
    std::uint16_t sr;
    int vector;
  };
  const Case cases[] = {
      {"move to sr in user state", 0x46FC, 0x2700, 0x0000, 8},
      {"illegal", 0x4AFC, 0, 0x2000, 4},
      {"line A", 0xA123, 0, 0x2000, 10},
      {"line F", 0xF123, 0, 0x0000, 11},
  };
  for (const auto& c : cases) {
    Machine m;
    m.start({c.op, c.ext}, c.sr);
    EXPECT_EQ(m.cpu.step(), 34) << c.what;
    EXPECT_EQ(m.regs().pc, Machine::handler(c.vector)) << c.what;
    EXPECT_EQ(m.get16(ssp_at - 6), c.sr) << c.what;
    EXPECT_EQ(m.get32(ssp_at - 4), code_at) << c.what;
  }
}

TEST(Exceptions, AddressErrorFrameFromUserState) {
  Machine m;
  m.start({0x3010, 0x4E71}, 0x0000);  // move.w (a0),d0 with a0 odd
  auto r = m.regs();
  r.a[0] = 0x2001;
  m.cpu.set_registers(r);
  m.cpu.step();
  r = m.regs();
  EXPECT_EQ(r.pc, Machine::handler(3));
  EXPECT_EQ(r.usp, usp_at);
  // This frame is 14 bytes: access details 2, access address 4, instruction register 2, status
  // register 2, pc 4. A different size ends the test here, as the offsets below would then point
  // at the wrong fields.
  ASSERT_EQ(r.ssp, ssp_at - 14);
  EXPECT_EQ(m.get16(ssp_at - 14), 0x3010 | 0x10 | 1);  // read, user data space
  EXPECT_EQ(m.get32(ssp_at - 12), 0x2001u);            // access address
  EXPECT_EQ(m.get16(ssp_at - 8), 0x3010);              // instruction register
  EXPECT_EQ(m.get16(ssp_at - 6), 0x0000);              // status register
  EXPECT_EQ(m.get32(ssp_at - 4), code_at + 2);
}

TEST(Exceptions, FaultWhileStackingHaltsUntilReset) {
  Machine m;
  m.start({0x3010});
  auto r = m.regs();
  r.a[0] = 0x2001;
  r.ssp = 0x7FFF;  // the address-error frame cannot be written either
  m.cpu.set_registers(r);
  m.cpu.step();
  EXPECT_TRUE(m.cpu.halted());
  EXPECT_EQ(m.cpu.step(), 4);
  EXPECT_TRUE(m.cpu.halted());
  // reset loads the stack pointer from address 0 and pc from address 4, which start leaves unset.
  m.set32(0, ssp_at);
  m.set32(4, code_at);
  m.cpu.reset();
  EXPECT_FALSE(m.cpu.halted());
  EXPECT_EQ(m.regs().pc, code_at);
  EXPECT_EQ(m.regs().ssp, ssp_at);
}

TEST(Exceptions, TraceFollowsEachInstruction) {
  Machine m;
  m.start({0x7005, 0x4E71}, 0x8000);  // moveq #5,d0 / nop, user state, trace on
  // The trace exception is a step of its own: this one ends after the moveq, and the next takes
  // vector 9 before the nop.
  m.cpu.step();
  EXPECT_EQ(m.regs().d[0], 5u);
  EXPECT_EQ(m.regs().pc, code_at + 2);
  EXPECT_EQ(m.cpu.step(), 34);
  auto r = m.regs();
  EXPECT_EQ(r.pc, Machine::handler(9));
  // Trace is off inside the handler, or the handler would be traced as well; the stacked copy
  // keeps the bit, so tracing resumes after an rte.
  EXPECT_EQ(r.sr & (m68k::sr_s | m68k::sr_t), m68k::sr_s);
  EXPECT_EQ(m.get16(ssp_at - 6), 0x8000);
  EXPECT_EQ(m.get32(ssp_at - 4), code_at + 2);
}

// ---- instances ----

TEST(Instances, ShareNothing) {
  Machine one, two;
  one.start({0x7001, 0x5280, 0x60FC});  // moveq #1,d0 / loop: addq.l #1,d0 / bra.s loop
  two.start({0x72FF, 0x5381, 0x60FC});  // moveq #-1,d1 / loop: subq.l #1,d1 / bra.s loop
  // Interleaving the steps would let shared state spoil one of the counts. The first machine runs
  // 5 steps, two of them additions: 1 + 2 = 3. The second runs 10, five of them subtractions: -1 -
  // 5 = -6.
  for (int i = 0; i < 5; ++i) {
    one.cpu.step();
    two.cpu.step();
    two.cpu.step();
  }
  EXPECT_EQ(one.regs().d[0], 3u);
  EXPECT_EQ(one.regs().d[1], 0u);
  EXPECT_EQ(two.regs().d[1], std::uint32_t(-6));
  EXPECT_EQ(two.regs().d[0], 0u);
  EXPECT_LT(one.cpu.cycles(), two.cpu.cycles());
}

}  // namespace
