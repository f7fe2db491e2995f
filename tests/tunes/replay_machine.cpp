#include "replay_machine.h"

#include <algorithm>
#include <cstring>

namespace tunes_test {

namespace {

constexpr uint32_t kRamSize = 1u << 20;
constexpr uint32_t kReturnAddress = 0x400;  // holds BRA.S * : reaching it means the call returned
constexpr uint32_t kFaultAddress = 0x410;   // every exception vector points here
constexpr uint32_t kStackTop = 0xF0000;
constexpr uint32_t kYmSelect = 0xFF8800;
constexpr uint32_t kYmData = 0xFF8802;
constexpr uint16_t kBraSelf = 0x60FE;
constexpr uint16_t kSupervisorLevel3 = 0x2300;

void put16(std::vector<uint8_t>& ram, uint32_t at, uint16_t v) {
  ram[at] = uint8_t(v >> 8);
  ram[at + 1] = uint8_t(v);
}

}  // namespace

ReplayMachine::ReplayMachine(std::span<const uint8_t> tune, uint32_t load_address)
    : ram_(kRamSize), cpu_(*this), load_(load_address), size_(tune.size()) {
  std::memcpy(ram_.data() + load_, tune.data(), tune.size());
  put16(ram_, kReturnAddress, kBraSelf);
  put16(ram_, kFaultAddress, kBraSelf);
  for (uint32_t vector = 2; vector < 256; ++vector) {
    put16(ram_, vector * 4, 0);
    put16(ram_, vector * 4 + 2, uint16_t(kFaultAddress));
  }
  cpu_.map_ram(ram_);
}

ReplayMachine::Call ReplayMachine::call(uint32_t offset, uint32_t d0, uint64_t budget) {
  writes_.clear();
  chip_.envelope_restarted = false;
  m68k::Registers r = cpu_.registers();
  r.sr = kSupervisorLevel3;
  r.ssp = kStackTop - 4;
  put16(ram_, r.ssp, 0);
  put16(ram_, r.ssp + 2, uint16_t(kReturnAddress));
  r.d[0] = d0;
  r.pc = load_ + offset;
  cpu_.set_registers(r);
  const uint64_t start = cpu_.cycles();
  while (cpu_.cycles() - start < budget) {
    cpu_.step();
    const uint32_t pc = cpu_.registers().pc;
    if (pc == kReturnAddress) return {true, cpu_.cycles() - start};
    if (pc == kFaultAddress || cpu_.halted()) break;
  }
  return {false, cpu_.cycles() - start};
}

std::vector<YmFrame> ReplayMachine::play(int subsong, int count, uint64_t* most_play_cycles) {
  std::vector<YmFrame> frames;
  if (!call(kInit, uint32_t(subsong)).returned) return frames;
  uint64_t most = 0;
  for (int i = 0; i < count; ++i) {
    const Call c = call(kPlay);
    if (!c.returned) return {};
    most = std::max(most, c.cycles);
    frames.push_back(chip_);
  }
  if (most_play_cycles) *most_play_cycles = most;
  return frames;
}

std::span<const uint8_t> ReplayMachine::image() const { return std::span(ram_).subspan(load_, size_); }

uint8_t ReplayMachine::read8(uint32_t address) {
  if (address == kYmSelect) return select_ < 14 ? chip_.regs[select_] : 0;
  ++strays_;
  return 0xFF;
}

uint16_t ReplayMachine::read16(uint32_t address) {
  ++strays_;
  (void)address;
  return 0xFFFF;
}

void ReplayMachine::write8(uint32_t address, uint8_t value) {
  if (address == kYmSelect) {
    select_ = value;
  } else if (address == kYmData && select_ < 16) {
    writes_.emplace_back(select_, value);
    if (select_ < 14) chip_.regs[select_] = value;
    if (select_ == 13) chip_.envelope_restarted = true;
  } else {
    ++strays_;
  }
}

void ReplayMachine::write16(uint32_t address, uint16_t value) {
  ++strays_;
  (void)address;
  (void)value;
}

}  // namespace tunes_test
