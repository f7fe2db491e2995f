// The vectors again, with the whole address space mapped as RAM: the core's own memory path
// (word loads, longs and queue refills read in one piece) must give the same registers, memory
// and cycles as the bus path the vector runner checks. A mapped ROM likewise.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "player/cpu/cpu.h"
#include "m68k_vectors.h"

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
