// The public face of the 68000 core: the Cpu forwards to its Core.
#include "core.h"
#include "core_bus.h"
#include "core_run.h"
#include "core_status.h"

namespace m68k {

Cpu::Cpu(Bus& bus)
    : core_(new Core(bus)),
      cycles_(&core_->cycles_),
      stopped_(&core_->stopped_),
      halted_(&core_->halted_),
      irq_level_(&core_->irq_level_) {}
Cpu::~Cpu() = default;

void Cpu::watch_writes(std::uint32_t begin, std::uint32_t end) {
  core_->watch_begin_ = begin;
  core_->watch_end_ = end;
}

void Cpu::map_ram(std::span<std::uint8_t> ram) {
  // The fast path reads two bytes at once; keep the span even-sized and within 24 bits.
  size_t n = ram.size() & ~size_t(1);
  if (n > 0x1000000) n = 0x1000000;
  core_->ram_ = ram.first(n);
}

void Cpu::map_rom(std::uint32_t base, std::span<const std::uint8_t> rom) {
  // Kept even-sized like the RAM, and within the 24-bit space so that no address wraps into it.
  base &= 0xFFFFFE;
  size_t n = rom.size() & ~size_t(1);
  if (n > 0x1000000 - base) n = 0x1000000 - base;
  core_->rom_base_ = base;
  core_->rom_ = rom.first(n);
}

void Cpu::reset() {
  Core& c = *core_;
  c.halted_ = false;
  c.stopped_ = false;
  c.trace_pending_ = false;
  c.in_group0_ = false;
  c.set_sr(0x2700);
  c.r_[15] = std::uint32_t(c.raw_read16(0)) << 16 | c.raw_read16(2);
  std::uint32_t pc = std::uint32_t(c.raw_read16(4)) << 16 | c.raw_read16(6);
  c.idle(40);
  if (pc & 1) {
    c.halted_ = true;  // no valid entry point: the chip would double-fault
    c.update_events();
    return;
  }
  c.ir_ = c.raw_read16(pc);
  c.irc_ = c.raw_read16(pc + 2);
  c.pc_ = pc + 4;
  c.update_events();
}

int Cpu::step() { return int(core_->run(1)); }

std::uint64_t Cpu::run(std::uint64_t cycles) { return core_->run(cycles); }

void Cpu::end_run_by(std::uint64_t cycle) {
  if (cycle >= core_->run_target_) return;
  core_->run_target_ = cycle;
  core_->update_events();
}

// Only for a level that changed: the event flag is never left clear where an event is due, so an
// unchanged level has nothing to recompute. Between runs, run() works the events out as it starts.
void Cpu::change_interrupt_level(int level) {
  if (level != 7) core_->nmi_seen_ = false;
  core_->irq_level_ = level;
  if (!core_->events_deferred_) core_->update_events();
}

Registers Cpu::registers() const {
  PrefetchState s = prefetch_state();
  s.regs.pc -= 4;
  return s.regs;
}

void Cpu::set_registers(const Registers& regs) {
  PrefetchState s;
  s.regs = regs;
  s.regs.pc = regs.pc + 4;
  Core& c = *core_;
  s.ir = c.raw_read16(regs.pc);
  s.irc = c.raw_read16(regs.pc + 2);
  set_prefetch_state(s);
}

PrefetchState Cpu::prefetch_state() const {
  const Core& c = *core_;
  PrefetchState s;
  for (int i = 0; i < 8; ++i) s.regs.d[size_t(i)] = c.r_[size_t(i)];
  for (int i = 0; i < 7; ++i) s.regs.a[size_t(i)] = c.r_[size_t(8 + i)];
  bool sup = c.sr_ & sr_s;
  s.regs.usp = sup ? c.other_sp_ : c.r_[15];
  s.regs.ssp = sup ? c.r_[15] : c.other_sp_;
  s.regs.sr = c.sr_;
  s.regs.pc = c.pc_;
  s.ir = c.ir_;
  s.irc = c.irc_;
  return s;
}

void Cpu::set_prefetch_state(const PrefetchState& s) {
  Core& c = *core_;
  for (int i = 0; i < 8; ++i) c.r_[size_t(i)] = s.regs.d[size_t(i)];
  for (int i = 0; i < 7; ++i) c.r_[size_t(8 + i)] = s.regs.a[size_t(i)];
  c.sr_ = std::uint16_t(s.regs.sr & 0xA71F);
  bool sup = c.sr_ & sr_s;
  c.r_[15] = sup ? s.regs.ssp : s.regs.usp;
  c.other_sp_ = sup ? s.regs.usp : s.regs.ssp;
  c.pc_ = s.regs.pc;
  c.ir_ = s.ir;
  c.irc_ = s.irc;
  c.stopped_ = false;
  c.halted_ = false;
  c.trace_pending_ = false;
  c.in_group0_ = false;
  c.update_events();
}

void Cpu::set_sleep_in_one_go(bool on) { core_->sleep_in_one_go_ = on; }

}  // namespace m68k
