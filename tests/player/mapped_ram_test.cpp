// The vectors again, with the whole address space mapped as RAM: the core's own memory path
// (word loads, longs and queue refills read in one piece) must give the same registers, memory
// and cycles as the bus path the vector runner checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cpu/cpu.h"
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

}  // namespace
