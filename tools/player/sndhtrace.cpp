// Developer tool: prints every instruction a tune's INIT runs, then those of its first PLAY
// calls and of the interrupt handlers between them, one line each (the cycle count, the
// address, the instruction's first words, the registers before it). PLAY is called one replay
// period after the previous call returned, which is near, not exactly, the player's timing.
//
// usage: sndhtrace IN [--subsong N] [--plays N] [--lines N] [--watch ADDR]
//   --watch ADDR  also print the long at ADDR (hex) whenever an instruction changes it
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "player/sndh_player.h"
#include "tune_file.h"

namespace {

struct Options {
  std::string in;
  int subsong = 0;
  int plays = 1;
  long lines = 200000;
  std::optional<std::uint32_t> watch;
};

std::optional<Options> parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--subsong" && has_value) {
      o.subsong = std::atoi(argv[++i]);
    } else if (a == "--plays" && has_value) {
      o.plays = std::atoi(argv[++i]);
    } else if (a == "--lines" && has_value) {
      o.lines = std::atol(argv[++i]);
    } else if (a == "--watch" && has_value) {
      o.watch = std::uint32_t(std::strtoul(argv[++i], nullptr, 16)) & 0xFFFFFE;
    } else if (o.in.empty() && !a.starts_with("-")) {
      o.in = a;
    } else {
      return std::nullopt;
    }
  }
  if (o.in.empty()) return std::nullopt;
  return o;
}

class Tracer {
 public:
  Tracer(player::Machine& m, const Options& o) : m_(m), lines_(o.lines), watch_(o.watch) {}

  // One instruction (or exception) with its line first; false once the line budget is spent.
  bool step() {
    if (lines_-- <= 0) return false;
    print();
    run_one();
    return true;
  }
  // The same, printing nothing while the processor sleeps in the ROM's idle loop.
  void step_quietly() {
    if (!m_.at_rest() && !m_.cpu().stopped()) {
      --lines_;
      print();
    }
    run_one();
  }
  bool lines_left() const { return lines_ > 0; }
  bool fault() const {
    if (m_.fault() == player::Fault::none) return false;
    std::printf("fault %d, vector %d\n", int(m_.fault()), m_.fault_vector());
    return true;
  }

 private:
  std::uint32_t watched() { return watch_ ? std::uint32_t(m_.read16(*watch_) << 16 | m_.read16(*watch_ + 2)) : 0; }
  void run_one() {
    const std::uint32_t before = watched();
    m_.run_until(m_.now() + 1);
    const std::uint32_t after = watched();
    if (before != after)
      std::printf("watch %06X: %08X -> %08X\n", unsigned(*watch_), unsigned(before), unsigned(after));
  }
  void print() {
    const m68k::Registers r = m_.cpu().registers();
    std::printf("%10llu %06X", static_cast<unsigned long long>(m_.now()), unsigned(r.pc));
    for (std::uint32_t i = 0; i < 3; ++i) std::printf(" %04X", unsigned(m_.read16((r.pc + 2 * i) & 0xFFFFFE)));
    std::printf("  sr=%04X", unsigned(r.sr));
    for (size_t i = 0; i < 8; ++i) std::printf(" d%zu=%08X", i, unsigned(r.d[i]));
    for (size_t i = 0; i < 7; ++i) std::printf(" a%zu=%08X", i, unsigned(r.a[i]));
    std::printf(" sp=%08X\n", unsigned((r.sr & m68k::sr_s) ? r.ssp : r.usp));
  }

  player::Machine& m_;
  long lines_;
  std::optional<std::uint32_t> watch_;
};

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> o = parse(argc, argv);
  if (!o) {
    std::fprintf(stderr, "usage: sndhtrace IN [--subsong N] [--plays N] [--lines N] [--watch ADDR]\n");
    return 2;
  }
  const tools::TuneFile file = tools::read_tune_file(o->in);
  if (!file.error.empty()) {
    std::fprintf(stderr, "sndhtrace: %s\n", file.error.c_str());
    return 1;
  }
  // No part of INIT runs on start(): the trace steps through all of it.
  player::SndhPlayer p({.init_slice_cycles = 0});
  if (p.load(file.bytes) != player::player_ok || p.start(o->subsong) != player::player_ok) {
    std::fprintf(stderr, "sndhtrace: cannot start: %s\n", p.problem_text().c_str());
    return 3;
  }
  player::Machine& m = p.machine();
  Tracer t(m, *o);
  std::printf("-- INIT\n");
  while (!m.at_rest()) {
    if (t.fault()) return 4;
    if (!t.step()) return 0;
  }
  const std::uint64_t period = player::cpu_hz / std::uint64_t(std::max(1, p.info().replay_hz));
  for (int i = 0; i < o->plays; ++i) {
    std::printf("-- between calls\n");
    for (const std::uint64_t until = m.now() + period; m.now() < until || !m.at_rest();) {
      if (t.fault()) return 4;
      if (!t.lines_left()) return 0;
      t.step_quietly();
    }
    std::printf("-- PLAY %d\n", i + 1);
    m.start_call(player::MemoryMap::image_base + 8, 0);
    while (!m.at_rest()) {
      if (t.fault()) return 4;
      if (!t.step()) return 0;
    }
  }
  return 0;
}
