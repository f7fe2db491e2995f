#include "replay_machine.h"

#include <algorithm>
#include <cstring>

namespace tunes_test {

namespace {

constexpr std::uint32_t ram_size = 1u << 20;
constexpr std::uint32_t return_address = 0x400;  // holds BRA.S * : reaching it means the call returned
constexpr std::uint32_t fault_address = 0x410;   // every exception vector points here
constexpr std::uint32_t stack_top = 0xF0000;
constexpr std::uint32_t ym_select = 0xFF8800;
constexpr std::uint32_t ym_data = 0xFF8802;
constexpr std::uint16_t bra_self = 0x60FE;
constexpr std::uint16_t supervisor_level3 = 0x2300;

void put16(std::vector<std::uint8_t>& ram, std::uint32_t at, std::uint16_t v) {
  ram[at] = std::uint8_t(v >> 8);
  ram[at + 1] = std::uint8_t(v);
}

}  // namespace

ReplayMachine::ReplayMachine(std::span<const std::uint8_t> tune, std::uint32_t load_address)
    : ram_(ram_size), cpu_(*this), load_(load_address), size_(tune.size()) {
  std::memcpy(ram_.data() + load_, tune.data(), tune.size());
  put16(ram_, return_address, bra_self);
  put16(ram_, fault_address, bra_self);
  for (std::uint32_t vector = 2; vector < 256; ++vector) {
    put16(ram_, vector * 4, 0);
    put16(ram_, vector * 4 + 2, std::uint16_t(fault_address));
  }
  cpu_.map_ram(ram_);
}

ReplayMachine::Call ReplayMachine::call(std::uint32_t offset, std::uint32_t d0, std::uint64_t budget) {
  writes_.clear();
  chip_.envelope_restarted = false;
  m68k::Registers r = cpu_.registers();
  r.sr = supervisor_level3;
  r.ssp = stack_top - 4;
  put16(ram_, r.ssp, 0);
  put16(ram_, r.ssp + 2, std::uint16_t(return_address));
  r.d[0] = d0;
  r.pc = load_ + offset;
  cpu_.set_registers(r);
  const std::uint64_t start = cpu_.cycles();
  while (cpu_.cycles() - start < budget) {
    cpu_.step();
    const std::uint32_t pc = cpu_.registers().pc;
    if (pc == return_address) return {true, cpu_.cycles() - start};
    if (pc == fault_address || cpu_.halted()) break;
  }
  return {false, cpu_.cycles() - start};
}

std::vector<YmFrame> ReplayMachine::play(int subsong, int count, std::uint64_t* most_play_cycles) {
  std::vector<YmFrame> frames;
  if (!call(init_entry, std::uint32_t(subsong)).returned) return frames;
  std::uint64_t most = 0;
  for (int i = 0; i < count; ++i) {
    const Call c = call(play_entry);
    if (!c.returned) return {};
    most = std::max(most, c.cycles);
    frames.push_back(chip_);
  }
  if (most_play_cycles) *most_play_cycles = most;
  return frames;
}

std::span<const std::uint8_t> ReplayMachine::image() const { return std::span(ram_).subspan(load_, size_); }

std::uint8_t ReplayMachine::read8(std::uint32_t address) {
  if (address == ym_select) return select_ < 14 ? chip_.regs[select_] : 0;
  ++strays_;
  return 0xFF;
}

std::uint16_t ReplayMachine::read16(std::uint32_t address) {
  ++strays_;
  (void)address;
  return 0xFFFF;
}

void ReplayMachine::write8(std::uint32_t address, std::uint8_t value) {
  if (address == ym_select) {
    select_ = value;
  } else if (address == ym_data && select_ < 16) {
    writes_.emplace_back(select_, value);
    if (select_ < 14) chip_.regs[select_] = value;
    if (select_ == 13) chip_.envelope_restarted = true;
  } else {
    ++strays_;
  }
}

void ReplayMachine::write16(std::uint32_t address, std::uint16_t value) {
  ++strays_;
  (void)address;
  (void)value;
}

}  // namespace tunes_test
