// A bare 68000 with 1 MB of RAM and the sound chip's two registers, nothing else: enough to run
// our replay routine, and strict enough to notice it touching anything more. Every other
// address counts as a stray access, and every exception stops the call.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "player/cpu/cpu.h"

namespace tunes_test {

// The chip's registers 0..13 after one PLAY call, and whether that call wrote register 13
// (which restarts the envelope). Two equal frames sound the same.
struct YmFrame {
  std::array<std::uint8_t, 14> regs{};
  bool envelope_restarted = false;
  bool operator==(const YmFrame&) const = default;

  std::uint16_t period(int channel) const {
    return std::uint16_t(regs[2 * channel] | (regs[2 * channel + 1] & 15) << 8);
  }
  std::uint8_t level(int channel) const { return regs[8 + channel] & 0x1F; }  // bit 4: envelope
  bool tone_on(int channel) const { return !(regs[7] >> channel & 1); }
  bool noise_on(int channel) const { return !(regs[7] >> (channel + 3) & 1); }
  bool audible(int channel) const { return level(channel) != 0 && (tone_on(channel) || noise_on(channel)); }
};

class ReplayMachine final : public m68k::Bus {
 public:
  static constexpr std::uint32_t default_load = 0x10000;
  static constexpr std::uint32_t init_entry = 0;
  static constexpr std::uint32_t exit_entry = 4;
  static constexpr std::uint32_t play_entry = 8;

  // The tune is copied to `load_address` (even, below 512 KB).
  explicit ReplayMachine(std::span<const std::uint8_t> tune, std::uint32_t load_address = default_load);

  struct Call {
    bool returned = false;  // by RTS; false: an exception or no return within the budget
    std::uint64_t cycles = 0;
  };
  // Calls the entry at `offset` into the tune (init_entry, exit_entry, play_entry) with d0 = `d0`, as a
  // player does: supervisor state, interrupts at level 3, a return address on the stack.
  Call call(std::uint32_t offset, std::uint32_t d0 = 0, std::uint64_t budget = 2'000'000);

  // INIT for `subsong`, then `count` PLAY calls: the chip after each. Empty if a call failed.
  std::vector<YmFrame> play(int subsong, int count, std::uint64_t* most_play_cycles = nullptr);

  const YmFrame& chip() const { return chip_; }
  // Register writes of the last call, in order.
  const std::vector<std::pair<std::uint8_t, std::uint8_t>>& writes() const { return writes_; }
  std::uint64_t stray_accesses() const { return strays_; }
  // The tune's bytes as they are in memory now.
  std::span<const std::uint8_t> image() const;

  std::uint8_t read8(std::uint32_t address) override;
  std::uint16_t read16(std::uint32_t address) override;
  void write8(std::uint32_t address, std::uint8_t value) override;
  void write16(std::uint32_t address, std::uint16_t value) override;

 private:
  std::vector<std::uint8_t> ram_;
  m68k::Cpu cpu_;
  std::uint32_t load_;
  size_t size_;
  std::uint8_t select_ = 0;
  YmFrame chip_;
  std::vector<std::pair<std::uint8_t, std::uint8_t>> writes_;
  std::uint64_t strays_ = 0;
};

}  // namespace tunes_test
