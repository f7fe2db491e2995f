// The vectors again, with the whole address space mapped as RAM: the core's own memory path
// (word loads, longs and queue refills read in one piece) must give the same registers, memory
// and cycles as the bus path the vector runner checks. A mapped ROM likewise.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "m68k_vectors.h"
#include "player/cpu/cpu.h"

namespace {

namespace fs = std::filesystem;

class NoBus final : public m68k::Bus {
 public:
  std::uint8_t read8(std::uint32_t) override { return ++calls, 0; }
  std::uint16_t read16(std::uint32_t) override { return ++calls, 0; }
  void write8(std::uint32_t, std::uint8_t) override { ++calls; }
  void write16(std::uint32_t, std::uint16_t) override { ++calls; }
  int calls = 0;
};

struct Tally {
  int run = 0, failed = 0;
  std::string first_failure;
};

void run_file(const fs::path& path, std::vector<std::uint8_t>& ram, m68k::Cpu& cpu, Tally& t) {
  auto file = m68k::vectors::load(path.string());
  ASSERT_TRUE(file.ok()) << path << ": " << file.error;
  auto word = [&](std::uint32_t a) { return std::uint16_t(ram[a] << 8 | ram[a + 1]); };
  for (const auto& v : file.vectors) {
    for (const auto& w : v.initial.memory)
      ram[w.address] = std::uint8_t(w.value >> 8), ram[w.address + 1] = std::uint8_t(w.value);
    m68k::PrefetchState s;
    const auto& r = v.initial.regs;
    for (size_t i = 0; i < 8; ++i) s.regs.d[i] = r[i];
    for (size_t i = 0; i < 7; ++i) s.regs.a[i] = r[8 + i];
    s.regs.usp = r[15], s.regs.ssp = r[16], s.regs.sr = std::uint16_t(r[17]), s.regs.pc = r[18];
    s.ir = v.initial.prefetch[0], s.irc = v.initial.prefetch[1];
    cpu.set_prefetch_state(s);
    std::uint64_t before = cpu.cycles();
    cpu.step();
    bool ok = cpu.cycles() - before == v.cycles;
    auto out = cpu.prefetch_state();
    const std::uint32_t got[19] = {out.regs.d[0], out.regs.d[1], out.regs.d[2], out.regs.d[3], out.regs.d[4],
                                   out.regs.d[5], out.regs.d[6], out.regs.d[7], out.regs.a[0], out.regs.a[1],
                                   out.regs.a[2], out.regs.a[3], out.regs.a[4], out.regs.a[5], out.regs.a[6],
                                   out.regs.usp,  out.regs.ssp,  out.regs.sr,   out.regs.pc};
    for (size_t i = 0; i < 19; ++i) ok = ok && got[i] == v.final.regs[i];
    for (const auto& w : v.final.memory) ok = ok && word(w.address) == w.value;
    ++t.run;
    if (!ok && t.failed++ == 0) t.first_failure = path.filename().string() + " " + v.name;
    for (const auto* m : {&v.initial.memory, &v.final.memory})
      for (const auto& w : *m) ram[w.address] = ram[w.address + 1] = 0;
  }
}

TEST(MappedRam, EveryVectorMatchesAsOnTheBus) {
  std::vector<std::uint8_t> ram(1u << 24);
  NoBus bus;
  m68k::Cpu cpu(bus);
  cpu.map_ram(ram);
  Tally t;
  // The committed slice always; the full shared set too where it sits beside the repository.
  for (const char* dir : {M68K_SLICE_DIR, M68K_SHARED_DIR}) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
      if (e.path().extension() == ".bin") run_file(e.path(), ram, cpu, t);
  }
  EXPECT_GT(t.run, 0);
  EXPECT_EQ(t.failed, 0) << "first: " << t.first_failure;
  EXPECT_EQ(bus.calls, 0);  // everything was served from the mapped RAM
}

// The handlers' shortcuts through mapped RAM against their general path on the same
// instruction. Three cores run it: one with all memory on the bus (every access recorded with
// the cycle it happens on), one with memory mapped, one mapped with every write watched. The
// mapped cores must end in the same registers, queue, memory and cycles; what reaches their bus
// (accesses beyond the mapped part, watched writes) must reach it on the same cycle, with the
// same address and value, as on the all-bus core.
struct Access {
  char kind;  // 'r' or 'w'
  int size;
  std::uint32_t address, value;
  std::uint64_t cycle;
  bool operator==(const Access&) const = default;
};

class MemoryBus final : public m68k::Bus {
 public:
  explicit MemoryBus(std::vector<std::uint8_t>& mem) : mem_(mem) {}
  std::uint8_t read8(std::uint32_t a) override { return note('r', 1, a, mem_[a]); }
  std::uint16_t read16(std::uint32_t a) override {
    return std::uint16_t(note('r', 2, a, std::uint32_t(mem_[a] << 8 | mem_[a + 1])));
  }
  void write8(std::uint32_t a, std::uint8_t v) override { mem_[note('w', 1, a, v)] = v; }
  void write16(std::uint32_t a, std::uint16_t v) override {
    note('w', 2, a, v);
    mem_[a] = std::uint8_t(v >> 8), mem_[a + 1] = std::uint8_t(v);
  }
  const m68k::Cpu* cpu = nullptr;
  std::uint64_t start = 0;  // accesses are logged on their cycle within the instruction
  std::vector<Access> log;

 private:
  std::uint32_t note(char kind, int size, std::uint32_t a, std::uint32_t v) {
    log.push_back({kind, size, a, v, cpu->cycles() - start});
    return kind == 'w' ? a : v;
  }
  std::vector<std::uint8_t>& mem_;
};

struct Side {
  std::vector<std::uint8_t> mem = std::vector<std::uint8_t>(1u << 24);
  MemoryBus bus{mem};
  m68k::Cpu cpu{bus};
  Side() { bus.cpu = &cpu; }
};

struct Paths {
  Side on_bus, mapped, watched;
  // Maps the first `ram_size` bytes of the mapped cores' memory; the rest stays on their bus.
  explicit Paths(std::uint32_t ram_size) {
    mapped.cpu.map_ram(std::span(mapped.mem).first(ram_size));
    watched.cpu.map_ram(std::span(watched.mem).first(ram_size));
    watched.cpu.watch_writes(0, 1u << 24);
  }
};

// Runs one instruction from `s` over `memory` on the three cores; an empty string when they agree.
// Memory is compared at `addresses` (words) and wherever the all-bus core wrote.
std::string compare_paths(Paths& p, std::uint32_t ram_size, const m68k::PrefetchState& s,
                          const std::vector<m68k::vectors::MemoryWord>& memory, std::vector<std::uint32_t> addresses) {
  Side* const sides[3] = {&p.on_bus, &p.mapped, &p.watched};
  std::uint64_t cycles[3];
  for (int i = 0; i < 3; ++i) {
    Side* const side = sides[i];
    for (const auto& w : memory)
      side->mem[w.address] = std::uint8_t(w.value >> 8), side->mem[(w.address + 1) & 0xFFFFFF] = std::uint8_t(w.value);
    side->bus.log.clear();
    side->cpu.set_prefetch_state(s);
    side->bus.start = side->cpu.cycles();
    side->cpu.step();
    cycles[i] = side->cpu.cycles() - side->bus.start;
  }
  for (const auto& a : p.on_bus.bus.log)
    if (a.kind == 'w') addresses.push_back(a.address & 0xFFFFFE);
  auto reaches_bus = [&](const Access& a, bool all_writes) {
    return a.address >= ram_size || (all_writes && a.kind == 'w');
  };
  std::string diff;
  for (int i = 1; i < 3 && diff.empty(); ++i) {
    Side& side = *sides[i];
    const char* name = i == 1 ? "mapped" : "watched";
    const auto a = p.on_bus.cpu.prefetch_state(), b = side.cpu.prefetch_state();
    std::vector<Access> expected;
    for (const auto& x : p.on_bus.bus.log)
      if (reaches_bus(x, i == 2)) expected.push_back(x);
    if (cycles[i] != cycles[0])
      diff = std::string(name) + ": " + std::to_string(cycles[i]) + " cycles, not " + std::to_string(cycles[0]);
    else if (a.regs.d != b.regs.d || a.regs.a != b.regs.a || a.regs.usp != b.regs.usp || a.regs.ssp != b.regs.ssp ||
             a.regs.sr != b.regs.sr || a.regs.pc != b.regs.pc || a.ir != b.ir || a.irc != b.irc)
      diff = std::string(name) + ": registers differ";
    else if (side.bus.log != expected)
      diff =
          std::string(name) + ": its bus accesses differ from the all-bus core's (in number, address, value or cycle)";
    for (std::uint32_t w : addresses)
      for (std::uint32_t b2 : {w, (w + 1) & 0xFFFFFF})
        if (diff.empty() && side.mem[b2] != p.on_bus.mem[b2])
          diff = std::string(name) + ": memory differs at " + std::to_string(b2);
  }
  // Leave the memory as found, for the next instruction.
  for (Side* side : sides) {
    for (std::uint32_t w : addresses) side->mem[w] = side->mem[(w + 1) & 0xFFFFFF] = 0;
    for (const auto& w : memory) side->mem[w.address] = side->mem[(w.address + 1) & 0xFFFFFF] = 0;
  }
  return diff;
}

m68k::PrefetchState state_of(const m68k::vectors::State& v) {
  m68k::PrefetchState s;
  const auto& r = v.regs;
  for (size_t i = 0; i < 8; ++i) s.regs.d[i] = r[i];
  for (size_t i = 0; i < 7; ++i) s.regs.a[i] = r[8 + i];
  s.regs.usp = r[15], s.regs.ssp = r[16], s.regs.sr = std::uint16_t(r[17]), s.regs.pc = r[18];
  s.ir = v.prefetch[0], s.irc = v.prefetch[1];
  return s;
}

TEST(MappedRam, EverySliceVectorTakesTheBusPathsTimingAndAccesses) {
  constexpr std::uint32_t whole = 1u << 24;
  auto p = std::make_unique<Paths>(whole);
  int run = 0, failed = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(M68K_SLICE_DIR, ec)) {
    if (e.path().extension() != ".bin") continue;
    auto file = m68k::vectors::load(e.path().string());
    ASSERT_TRUE(file.ok()) << e.path() << ": " << file.error;
    for (const auto& v : file.vectors) {
      std::vector<std::uint32_t> addresses;
      for (const auto& w : v.final.memory) addresses.push_back(w.address);
      const std::string diff = compare_paths(*p, whole, state_of(v.initial), v.initial.memory, addresses);
      ++run;
      if (!diff.empty() && failed++ < 5) ADD_FAILURE() << e.path().filename().string() << " " << v.name << ": " << diff;
    }
  }
  EXPECT_GT(run, 0);
  EXPECT_EQ(failed, 0);
}

// Every shortcut, on an instruction that takes it and on ones that leave it for the general
// path: an odd address, an operand or block beyond the mapped RAM. The code sits at $1000 in
// supervisor state, with the stack at $8000, data at $4000 and devices at $FF8800.
struct Case {
  const char* what;
  std::vector<std::uint16_t> code;  // the instruction and its extension words
  std::uint32_t a0 = 0x4000;
  std::uint32_t a7 = 0x8000;
};

TEST(MappedRam, EveryShortcutTakesItsGeneralPathsTimingAndAccesses) {
  constexpr std::uint32_t ram_size = 0x10000;
  const Case cases[] = {
      // MOVE from RAM to a data register: (An), (An)+, (d16,An), (d8,An,Xn), each size.
      {"move.b (a0),d1", {0x1210}},
      {"move.w (a0),d1", {0x3210}},
      {"move.l (a0),d1", {0x2210}},
      {"move.b (a0)+,d1", {0x1218}},
      {"move.w (a0)+,d1", {0x3218}},
      {"move.l (a0)+,d1", {0x2218}},
      {"move.b (a7)+,d1", {0x121F}},
      {"move.w 6(a0),d1", {0x3228, 0x0006}},
      {"move.l -6(a0),d1", {0x2228, 0xFFFA}},
      {"move.b 3(a0,d2.w),d1", {0x1230, 0x2003}},
      {"move.w 4(a0,d2.l),d1", {0x3230, 0x2804}},
      {"move.l -4(a0,d2.w),d1", {0x2230, 0x20FC}},
      {"move.w (a0),d1 odd", {0x3210}, 0x4001},
      {"move.l (a0)+,d1 odd", {0x2218}, 0x4001},
      {"move.l 6(a0),d1 odd", {0x2228, 0x0006}, 0x4001},
      {"move.w (a0),d1 device", {0x3210}, 0xFF8800},
      {"move.l (a0),d1 at the RAM's end", {0x2210}, ram_size - 2},
      // MOVE of a register or an immediate to an absolute short address.
      {"move.b d0,$4002.w", {0x11C0, 0x4002}},
      {"move.w d0,$4002.w", {0x31C0, 0x4002}},
      {"move.b #$12,$4003.w", {0x11FC, 0x0012, 0x4003}},
      {"move.w #$1234,$4002.w", {0x31FC, 0x1234, 0x4002}},
      {"move.w d0,$8800.w device", {0x31C0, 0x8800}},
      {"move.b #1,$8801.w device", {0x11FC, 0x0001, 0x8801}},
      {"move.w d0,$4003.w odd", {0x31C0, 0x4003}},
      {"move.w #1,$4003.w odd", {0x31FC, 0x0001, 0x4003}},
      {"move.l d0,$4002.w", {0x21C0, 0x4002}},
      // Bit operations on an absolute short address.
      {"btst #3,$4001.w", {0x0838, 0x0003, 0x4001}},
      {"bchg #4,$4001.w", {0x0878, 0x0004, 0x4001}},
      {"bclr #0,$4001.w", {0x08B8, 0x0000, 0x4001}},
      {"bset #7,$4001.w", {0x08F8, 0x0007, 0x4001}},
      {"bset #1,$8801.w device", {0x08F8, 0x0001, 0x8801}},
      // MOVEM: to -(An), (An) and displaced addresses, from (An)+, (An), indexed, PC-relative.
      {"movem.l d0-d2/a1,-(a7)", {0x48E7, 0xE040}},
      {"movem.w d0-d2/a1,-(a7)", {0x48A7, 0xE040}},
      {"movem.l d0-d1,(a0)", {0x48D0, 0x0003}},
      {"movem.w d0-d1/a1,8(a0)", {0x48A8, 0x0203, 0x0008}},
      {"movem.l (a0)+,d3-d4/a2", {0x4CD8, 0x0418}},
      {"movem.w (a0)+,d3-d4", {0x4C98, 0x0018}},
      {"movem.l (a0),d3-d4", {0x4CD0, 0x0018}},
      {"movem.l 2(a0,d2.w),d3", {0x4CF0, 0x0008, 0x2002}},
      {"movem.w $10(pc),d3-d5", {0x4CBA, 0x0038, 0x0010}},
      {"movem.l d0/d1,$4010.w", {0x48F8, 0x0003, 0x4010}},
      {"movem.l none,-(a7)", {0x48E7, 0x0000}},
      {"movem.l d0,-(a7) odd", {0x48E7, 0x8000}, 0x4000, 0x8001},
      {"movem.l (a0)+,d3 odd", {0x4CD8, 0x0008}, 0x4001},
      {"movem.l (a0),d3-d4 at the RAM's end", {0x4CD0, 0x0018}, ram_size - 8},
      {"movem.l d0-d1,-(a7) below the RAM's start", {0x48E7, 0xC000}, 0x4000, 4},
      {"movem.w d0,(a0) device", {0x4890, 0x0001}, 0xFF8800},
      // Exception frames and the return from them.
      {"trap #0", {0x4E40}},
      {"trap #0 odd stack", {0x4E40}, 0x4000, 0x8001},
      {"rte", {0x4E73}, 0x4000, 0x7FF0},
      {"rte odd stack", {0x4E73}, 0x4000, 0x7FF1},
      {"rte at the RAM's end", {0x4E73}, 0x4000, ram_size - 4},
      // Queue refills at a jump's target.
      {"jmp (a0)", {0x4ED0}},
      {"jmp (a0) device", {0x4ED0}, 0xFF8800},
      {"jmp (a0) odd", {0x4ED0}, 0x4001},
  };
  auto p = std::make_unique<Paths>(ram_size);
  for (const Case& c : cases) {
    std::vector<m68k::vectors::MemoryWord> memory;
    std::uint32_t at = 0x1000;
    for (std::uint16_t w : c.code) memory.push_back({at, w}), at += 2;
    for (std::uint16_t w : {0x4E71, 0x4E71}) memory.push_back({at, w}), at += 2;
    // Data where the operands and frames are, and the vectors the exceptions take.
    for (std::uint32_t base : {0x4000u, 0x7FF0u, 0xFFF0u, 0x1020u})
      for (std::uint32_t i = 0; i < 16; i += 2) memory.push_back({base + i, std::uint16_t(0x8421 * (base + i))});
    memory.push_back({0x7FF2, 0x0000}), memory.push_back({0x7FF4, 0x2000});  // rte: a return to $2000
    memory.push_back({0x000C, 0x0000}), memory.push_back({0x000E, 0x3000});  // address error: $3000
    memory.push_back({0x0080, 0x0000}), memory.push_back({0x0082, 0x3100});  // trap #0: $3100
    m68k::PrefetchState s;
    s.regs.d = {0x11223344, 0x55667788, 0x00000006, 0xFFFFFFFF, 0, 0, 0, 0};
    s.regs.a = {c.a0, 0x00ABCDEF, 0, 0, 0, 0, 0};
    s.regs.sr = 0x2704;
    s.regs.ssp = c.a7;
    s.regs.usp = 0x6000;
    s.regs.pc = 0x1004;
    s.ir = c.code[0];
    s.irc = c.code.size() > 1 ? c.code[1] : 0x4E71;
    std::vector<std::uint32_t> addresses;
    for (const auto& w : memory) addresses.push_back(w.address);
    for (std::uint32_t a = c.a7 - 0x40; a < c.a7 + 0x10; a += 2) addresses.push_back(a & 0xFFFFFE);
    EXPECT_EQ(compare_paths(*p, ram_size, s, memory, addresses), "") << c.what;
  }
}

// A ROM on the bus, and the same ROM mapped: instructions fetched from it and operands of each
// size read from it take the same cycles and give the same registers; only writes reach the bus.
class RomBus final : public m68k::Bus {
 public:
  explicit RomBus(std::span<const std::uint8_t> rom) : rom_(rom) {}
  std::uint8_t read8(std::uint32_t a) override {
    ++reads;
    return a - rom_base < rom_.size() ? rom_[a - rom_base] : 0xFF;
  }
  std::uint16_t read16(std::uint32_t a) override {
    --reads;  // one access, counted once
    return std::uint16_t(read8(a) << 8 | read8(a + 1));
  }
  void write8(std::uint32_t, std::uint8_t) override { ++writes; }
  void write16(std::uint32_t, std::uint16_t) override { ++writes; }
  static constexpr std::uint32_t rom_base = 0xE00000;
  int reads = 0, writes = 0;

 private:
  std::span<const std::uint8_t> rom_;
};

TEST(MappedRom, ReadsAsOnTheBusAndLetsWritesThrough) {
  // move.l $E00020,d0 / move.b $E00023,d1 / move.w d0,$E00030 / lea $E00020,a0 / move.w (a0)+,d2
  std::vector<std::uint8_t> rom = {0x20, 0x39, 0x00, 0xE0, 0x00, 0x20, 0x12, 0x39, 0x00, 0xE0, 0x00, 0x23,
                                   0x33, 0xC0, 0x00, 0xE0, 0x00, 0x30, 0x41, 0xF9, 0x00, 0xE0, 0x00, 0x20,
                                   0x34, 0x18, 0x4E, 0x71, 0x4E, 0x71, 0x4E, 0x71, 0x12, 0x34, 0x56, 0x78};
  std::vector<std::uint8_t> ram(0x1000);
  RomBus on_bus_side(rom), mapped_side(rom);
  m68k::Cpu on_bus(on_bus_side), mapped(mapped_side);
  on_bus.map_ram(ram);
  mapped.map_ram(ram);
  mapped.map_rom(RomBus::rom_base, rom);
  m68k::Registers r;
  r.sr = 0x2700;
  r.ssp = 0x800;
  r.pc = RomBus::rom_base;
  on_bus.set_registers(r);
  mapped.set_registers(r);
  mapped_side.reads = 0;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(on_bus.step(), mapped.step()) << "instruction " << i;
  const m68k::Registers a = on_bus.registers(), b = mapped.registers();
  EXPECT_EQ(b.d[0], 0x12345678u);
  EXPECT_EQ(b.d[1] & 0xFF, 0x78u);
  EXPECT_EQ(b.d[2] & 0xFFFF, 0x1234u);
  EXPECT_EQ(a.d, b.d);
  EXPECT_EQ(a.a, b.a);
  EXPECT_EQ(a.pc, b.pc);
  EXPECT_EQ(a.sr, b.sr);
  EXPECT_GT(on_bus_side.reads, 0);
  EXPECT_EQ(mapped_side.reads, 0);
  EXPECT_EQ(on_bus_side.writes, 1);
  EXPECT_EQ(mapped_side.writes, 1);
}

// A device that reads memory by itself watches it: the core's writes there, of every size and
// from the block paths too (MOVEM, exception frames), reach the bus, and none elsewhere do.
class RecordingBus final : public m68k::Bus {
 public:
  explicit RecordingBus(std::vector<std::uint8_t>& ram) : ram_(ram) {}
  std::uint8_t read8(std::uint32_t a) override { return ram_[a]; }
  std::uint16_t read16(std::uint32_t a) override { return std::uint16_t(ram_[a] << 8 | ram_[a + 1]); }
  void write8(std::uint32_t a, std::uint8_t v) override {
    written.insert(a);
    ram_[a] = v;
  }
  void write16(std::uint32_t a, std::uint16_t v) override {
    written.insert(a);
    ram_[a] = std::uint8_t(v >> 8), ram_[a + 1] = std::uint8_t(v);
  }
  std::set<std::uint32_t> written;

 private:
  std::vector<std::uint8_t>& ram_;
};

TEST(MappedRam, WatchedWritesReachTheBus) {
  std::vector<std::uint8_t> ram(0x10000);
  const std::vector<std::uint16_t> code = {0x11C0, 0x2000,          // move.b d0,$2000.w
                                           0x31C0, 0x2002,          // move.w d0,$2002.w
                                           0x21C0, 0x200E,          // move.l d0,$200e.w: half in, half out
                                           0x48F8, 0x0003, 0x2004,  // movem.l d0-d1,$2004.w
                                           0x11C0, 0x2010,          // move.b d0,$2010.w: just past
                                           0x21C0, 0x1FF8,          // move.l d0,$1ff8.w: just before
                                           0x4E40};                 // trap #0: its frame goes below the stack at $2010
  for (size_t i = 0; i < code.size(); ++i)
    ram[0x400 + 2 * i] = std::uint8_t(code[i] >> 8), ram[0x401 + 2 * i] = std::uint8_t(code[i]);
  ram[0x82] = 0x05;  // trap #0's vector: $500
  RecordingBus bus(ram);
  m68k::Cpu cpu(bus);
  cpu.map_ram(ram);
  cpu.watch_writes(0x2000, 0x2010);
  m68k::Registers r;
  r.d[0] = 0x11223344;
  r.sr = 0x2700;
  r.ssp = 0x2010;
  r.pc = 0x400;
  cpu.set_registers(r);
  for (int i = 0; i < 7; ++i) cpu.step();
  EXPECT_EQ(cpu.registers().pc, 0x500u);
  EXPECT_EQ(bus.written, (std::set<std::uint32_t>{0x2000, 0x2002, 0x2004, 0x2006, 0x2008, 0x200A, 0x200C, 0x200E}));
  EXPECT_EQ(ram[0x2010], 0x44);
  EXPECT_EQ(ram[0x1FF8], 0x11);
}

}  // namespace
