// Emulated 68000 cycles per host second on a tight loop of replay-style code (moves, adds,
// shifts, branches, memory reads and writes), printed as a multiple of the real 8 MHz chip.
// usage: m68k_bench [seconds per measurement, default 2]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "player/cpu/cpu.h"

namespace {

constexpr double real_hz = 8'000'000.0;
constexpr std::uint32_t program = 0x400;

// start: lea $1000.w,a0 / moveq #0,d0 / move.w #255,d7
// loop:  move.w (a0)+,d1 / add.w d1,d0 / lsl.w #2,d1 / move.w d1,-2(a0) / addq.l #1,d2
//        dbra d7,loop / bra start
constexpr std::uint16_t code[] = {0x41F8, 0x1000, 0x7000, 0x3E3C, 0x00FF, 0x3218, 0xD041,
                                  0xE549, 0x3141, 0xFFFE, 0x5282, 0x51CF, 0xFFF2, 0x60E4};

class RamBus final : public m68k::Bus {
 public:
  explicit RamBus(std::vector<std::uint8_t>& ram) : ram_(ram) {}
  std::uint8_t read8(std::uint32_t a) override { return a < ram_.size() ? ram_[a] : 0xFF; }
  std::uint16_t read16(std::uint32_t a) override { return std::uint16_t(read8(a) << 8 | read8(a + 1)); }
  void write8(std::uint32_t a, std::uint8_t v) override {
    if (a < ram_.size()) ram_[a] = v;
  }
  void write16(std::uint32_t a, std::uint16_t v) override {
    write8(a, std::uint8_t(v >> 8));
    write8(a + 1, std::uint8_t(v));
  }

 private:
  std::vector<std::uint8_t>& ram_;
};

double measure(bool fast_ram, double seconds) {
  std::vector<std::uint8_t> ram(0x10000);
  auto put16 = [&](std::uint32_t a, std::uint16_t v) {
    ram[a] = std::uint8_t(v >> 8);
    ram[a + 1] = std::uint8_t(v);
  };
  put16(0, 0);
  put16(2, 0x8000);  // initial SSP
  put16(4, 0);
  put16(6, program);  // initial PC
  std::uint32_t a = program;
  for (std::uint16_t w : code) put16(a, w), a += 2;

  RamBus bus(ram);
  m68k::Cpu cpu(bus);
  if (fast_ram) cpu.map_ram(ram);
  cpu.reset();

  using clock = std::chrono::steady_clock;
  const auto start = clock::now();
  std::uint64_t emulated = 0;
  double elapsed = 0;
  while (elapsed < seconds) {
    emulated += cpu.run(8'000'000);  // one emulated second per slice
    elapsed = std::chrono::duration<double>(clock::now() - start).count();
  }
  if (cpu.halted()) std::fprintf(stderr, "m68k_bench: the loop halted the processor\n");
  return double(emulated) / elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
  if (!(seconds > 0)) seconds = 2.0;
  for (bool fast : {true, false}) {
    double hz = measure(fast, seconds);
    std::printf("68000 core, %s: %.0f emulated cycles/s = %.1fx the real 8 MHz processor\n",
                fast ? "mapped RAM" : "bus calls", hz, hz / real_hz);
  }
  return 0;
}
