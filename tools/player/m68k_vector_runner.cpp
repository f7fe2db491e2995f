// Runs 68000 single-step vectors through the core: for each vector, load the initial state,
// execute one instruction, compare registers, SR, PC, memory and the total cycle count.
// Prints one line per instruction group and, last, "TOTAL: N passed, N failed" (state match).
//
// usage: m68k_vector_runner [--min-state PCT] [--min-cycles PCT] [--show N] [--only GROUP] [DIR...]
// Without DIR, the directory comes from $M68000_TESTS_DIR. Exit status 1 when a file is
// malformed or a match rate falls below its minimum.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "m68k_vectors.h"
#include "player/cpu/cpu.h"

namespace {

namespace fs = std::filesystem;
using m68k::vectors::Vector;

// The whole 24-bit space as plain memory; touched words are cleared between vectors.
class FlatBus final : public m68k::Bus {
 public:
  FlatBus() : mem_(1u << 24) {}
  std::uint8_t read8(std::uint32_t a) override { return mem_[a]; }
  std::uint16_t read16(std::uint32_t a) override { return std::uint16_t(mem_[a] << 8 | mem_[a + 1]); }
  void write8(std::uint32_t a, std::uint8_t v) override {
    mem_[a] = v;
    touched_.push_back(a);
  }
  void write16(std::uint32_t a, std::uint16_t v) override {
    mem_[a] = std::uint8_t(v >> 8);
    mem_[a + 1] = std::uint8_t(v);
    touched_.push_back(a);
    touched_.push_back(a + 1);
  }
  void load(std::uint32_t a, std::uint16_t v) { write16(a, v); }
  std::uint16_t word(std::uint32_t a) const { return std::uint16_t(mem_[a] << 8 | mem_[a + 1]); }
  void clear() {
    for (std::uint32_t a : touched_) mem_[a] = 0;
    touched_.clear();
  }

 private:
  std::vector<std::uint8_t> mem_;
  std::vector<std::uint32_t> touched_;
};

const char* const reg_names[19] = {"d0", "d1", "d2", "d3", "d4", "d5",  "d6",  "d7", "a0", "a1",
                                   "a2", "a3", "a4", "a5", "a6", "usp", "ssp", "sr", "pc"};

struct Outcome {
  bool state_ok;
  bool cycles_ok;
  std::string diff;  // filled only when asked for
};

Outcome run_vector(m68k::Cpu& cpu, FlatBus& bus, const Vector& v, bool explain) {
  bus.clear();
  for (const auto& w : v.initial.memory) bus.load(w.address, w.value);
  m68k::PrefetchState s;
  const auto& r = v.initial.regs;
  for (int i = 0; i < 8; ++i) s.regs.d[size_t(i)] = r[size_t(i)];
  for (int i = 0; i < 7; ++i) s.regs.a[size_t(i)] = r[size_t(8 + i)];
  s.regs.usp = r[15];
  s.regs.ssp = r[16];
  s.regs.sr = std::uint16_t(r[17]);
  s.regs.pc = r[18];
  s.ir = v.initial.prefetch[0];
  s.irc = v.initial.prefetch[1];
  cpu.set_prefetch_state(s);

  std::uint64_t before = cpu.cycles();
  cpu.step();
  std::uint64_t spent = cpu.cycles() - before;

  m68k::PrefetchState out = cpu.prefetch_state();
  std::array<std::uint32_t, 19> got{};
  for (int i = 0; i < 8; ++i) got[size_t(i)] = out.regs.d[size_t(i)];
  for (int i = 0; i < 7; ++i) got[size_t(8 + i)] = out.regs.a[size_t(i)];
  got[15] = out.regs.usp;
  got[16] = out.regs.ssp;
  got[17] = out.regs.sr;
  got[18] = out.regs.pc;

  Outcome o{true, spent == v.cycles, {}};
  char line[160];
  for (size_t i = 0; i < 19; ++i) {
    if (got[i] == v.final.regs[i]) continue;
    o.state_ok = false;
    if (explain) {
      std::snprintf(line, sizeof line, " %s=%08x(want %08x)", reg_names[i], got[i], v.final.regs[i]);
      o.diff += line;
    }
  }
  for (const auto& w : v.final.memory) {
    if (bus.word(w.address) == w.value) continue;
    o.state_ok = false;
    if (explain) {
      std::snprintf(line, sizeof line, " [%06x]=%04x(want %04x)", w.address, bus.word(w.address), w.value);
      o.diff += line;
    }
  }
  if (explain && !o.cycles_ok) {
    std::snprintf(line, sizeof line, " cycles=%llu(want %u)", static_cast<unsigned long long>(spent), v.cycles);
    o.diff += line;
  }
  return o;
}

int usage() {
  std::fprintf(stderr,
               "usage: m68k_vector_runner [--min-state PCT] [--min-cycles PCT] [--show N] [--only GROUP] [DIR...]\n"
               "       (without DIR, $M68000_TESTS_DIR is used)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  double min_state = 0, min_cycles = 0;
  int show = 0;
  std::string only;
  std::vector<std::string> dirs;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool has_value = i + 1 < argc;
    if (a == "--min-state" && has_value) {
      min_state = std::atof(argv[++i]);
    } else if (a == "--min-cycles" && has_value) {
      min_cycles = std::atof(argv[++i]);
    } else if (a == "--show" && has_value) {
      show = std::atoi(argv[++i]);
    } else if (a == "--only" && has_value) {
      only = argv[++i];
    } else if (!a.empty() && a[0] == '-') {
      return usage();
    } else {
      dirs.push_back(a);
    }
  }
  if (dirs.empty()) {
    const char* env = std::getenv("M68000_TESTS_DIR");
    if (!env || !*env) return usage();
    dirs.push_back(env);
  }

  std::vector<fs::path> files;
  for (const auto& d : dirs) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(d, ec)) {
      std::string name = e.path().filename().string();
      if (name.size() > 9 && name.ends_with(".json.bin")) files.push_back(e.path());
    }
    if (ec) {
      std::fprintf(stderr, "cannot list %s: %s\n", d.c_str(), ec.message().c_str());
      return 1;
    }
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::fprintf(stderr, "no vector files found\n");
    return 1;
  }

  FlatBus bus;
  m68k::Cpu cpu(bus);
  std::uint64_t passed = 0, failed = 0, cycles_ok = 0, cycles_bad = 0;
  bool malformed = false;
  for (const auto& path : files) {
    std::string group = path.filename().string();
    group.resize(group.size() - 9);
    if (!only.empty() && group != only) continue;
    m68k::vectors::File f = m68k::vectors::load(path.string());
    if (!f.ok()) {
      std::fprintf(stderr, "%s\n", f.error.c_str());
      malformed = true;
      continue;
    }
    std::uint64_t g_pass = 0, g_cyc = 0;
    int shown = 0;
    for (const auto& v : f.vectors) {
      Outcome o = run_vector(cpu, bus, v, shown < show);
      g_pass += o.state_ok;
      g_cyc += o.cycles_ok;
      if ((!o.state_ok || !o.cycles_ok) && shown < show) {
        ++shown;
        std::printf("  FAIL %s:%s\n", v.name.c_str(), o.diff.c_str());
      }
    }
    std::uint64_t n = f.vectors.size();
    std::printf("%s: %llu/%llu (cycles %llu/%llu)\n", group.c_str(), static_cast<unsigned long long>(g_pass),
                static_cast<unsigned long long>(n), static_cast<unsigned long long>(g_cyc),
                static_cast<unsigned long long>(n));
    passed += g_pass;
    failed += n - g_pass;
    cycles_ok += g_cyc;
    cycles_bad += n - g_cyc;
  }
  std::uint64_t total = passed + failed;
  double state_pct = total ? 100.0 * double(passed) / double(total) : 0;
  double cycle_pct = total ? 100.0 * double(cycles_ok) / double(total) : 0;
  std::printf("CYCLES: %llu matched, %llu mismatched (%.2f%%); state %.2f%%\n",
              static_cast<unsigned long long>(cycles_ok), static_cast<unsigned long long>(cycles_bad), cycle_pct,
              state_pct);
  std::printf("TOTAL: %llu passed, %llu failed\n", static_cast<unsigned long long>(passed),
              static_cast<unsigned long long>(failed));
  bool below = total == 0 || state_pct < min_state || cycle_pct < min_cycles;
  if (below)
    std::fprintf(stderr, "below the required match rate (state %.2f%%, cycles %.2f%%)\n", min_state, min_cycles);
  return malformed || below ? 1 : 0;
}
