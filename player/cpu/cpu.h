// A 68000 processor core: every instruction, exception and bus-cycle count of the original chip,
// running against a bus that the embedding code supplies. No global state: each Cpu is
// independent and talks only to its own Bus.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace m68k {

// Memory and devices as the processor sees them. Addresses are the 24 bits the chip drives.
// Word accesses always arrive at even addresses: the core raises the address error itself
// before it calls the bus. A long access reaches the bus as two word accesses, high word first.
class Bus {
 public:
  virtual std::uint8_t read8(std::uint32_t address) = 0;
  virtual std::uint16_t read16(std::uint32_t address) = 0;
  virtual void write8(std::uint32_t address, std::uint8_t value) = 0;
  virtual void write16(std::uint32_t address, std::uint16_t value) = 0;

  // The RESET instruction pulses the reset line of every device (not of the processor).
  virtual void reset_devices() {}

  // Interrupt acknowledge for `level` (1..7): a vector number 0..255, or autovector for the
  // chip's own vector 24 + level. The devices of the target machine use both.
  static constexpr int autovector = -1;
  virtual int acknowledge_interrupt(int level) {
    (void)level;
    return autovector;
  }

 protected:
  ~Bus() = default;
};

// The programmer-visible registers. `pc` is the address of the next instruction.
struct Registers {
  std::array<std::uint32_t, 8> d{};
  std::array<std::uint32_t, 7> a{};  // a0..a6; a7 is usp or ssp depending on sr's S bit
  std::uint32_t usp = 0;
  std::uint32_t ssp = 0;
  std::uint16_t sr = 0x2700;
  std::uint32_t pc = 0;
};

// The registers plus the two-word prefetch queue, as a single-step trace records them: `regs.pc`
// is the address of the next prefetch, 4 bytes past the instruction in `ir`, and `irc` holds the
// word after it. Setting this state reads nothing from the bus.
struct PrefetchState {
  Registers regs;
  std::uint16_t ir = 0;
  std::uint16_t irc = 0;
};

// Status register bits.
inline constexpr std::uint16_t flag_c = 1 << 0;
inline constexpr std::uint16_t flag_v = 1 << 1;
inline constexpr std::uint16_t flag_z = 1 << 2;
inline constexpr std::uint16_t flag_n = 1 << 3;
inline constexpr std::uint16_t flag_x = 1 << 4;
inline constexpr std::uint16_t sr_mask = 7 << 8;  // interrupt priority mask
inline constexpr std::uint16_t sr_s = 1 << 13;    // supervisor state
inline constexpr std::uint16_t sr_t = 1 << 15;    // trace

class Core;

class Cpu {
 public:
  explicit Cpu(Bus& bus);
  ~Cpu();
  Cpu(const Cpu&) = delete;
  Cpu& operator=(const Cpu&) = delete;

  // Addresses below ram.size() are read and written here directly, without calling the bus.
  // The span must outlive the Cpu (or be replaced). An empty span routes everything to the bus.
  void map_ram(std::span<std::uint8_t> ram);
  // Reads of [base, base + rom.size()) come from `rom` without calling the bus; writes there
  // still go to the bus. The same lifetime rule as map_ram().
  void map_rom(std::uint32_t base, std::span<const std::uint8_t> rom);

  // Writes to mapped RAM in [begin, end) go to the bus all the same, for a device that reads
  // that memory by itself and must be brought up to date first. An empty range watches nothing.
  void watch_writes(std::uint32_t begin, std::uint32_t end);

  // Reset exception: supervisor state, mask 7, SSP from address 0 and PC from address 4.
  void reset();

  // Runs one instruction, or one exception (trace, interrupt) that is due before the next
  // instruction. Returns the cycles it took. A stopped or halted processor idles 4 cycles.
  int step();

  // Runs instructions until at least `cycles` cycles have passed; returns the cycles spent
  // (a little more than asked when the last instruction overruns).
  std::uint64_t run(std::uint64_t cycles);
  // Brings the end of the current run forward to the first instruction boundary at or after
  // `cycle` (or the next one, when that has passed). For a device whose next event the running
  // code has just moved earlier. Outside a run it does nothing that lasts.
  void end_run_by(std::uint64_t cycle);

  // Level of the interrupt request inputs, 0 (none) to 7 (non-maskable). It stays asserted
  // until the device drops it; the core samples it before each instruction. The devices report
  // it after every access and mostly nothing changed, so that case is answered inline.
  void set_interrupt_level(int level) {
    level = level < 0 ? 0 : level > 7 ? 7 : level;
    if (level != *irq_level_) change_interrupt_level(level);
  }

  Registers registers() const;
  // Loads the registers and refills the prefetch queue from `regs.pc` (bus reads, no cycles).
  void set_registers(const Registers& regs);

  PrefetchState prefetch_state() const;
  void set_prefetch_state(const PrefetchState& state);

  // A stopped processor idles to the end of a run in one go (the default), or one 4-cycle step
  // at a time as the chip does (the slow way, kept to measure against). Both end on the same
  // cycle.
  void set_sleep_in_one_go(bool on);

  // Total cycles since construction. Read on every device access, so inline.
  std::uint64_t cycles() const { return *cycles_; }
  // Asked by the machine at every stop, so inline like the counter.
  bool stopped() const { return *stopped_; }  // by STOP, until an interrupt above the mask arrives
  bool halted() const { return *halted_; }    // by a double bus fault, until reset()

 private:
  void change_interrupt_level(int level);

  std::unique_ptr<Core> core_;
  const std::uint64_t* cycles_;  // the core's counter
  const bool* stopped_;          // and its state
  const bool* halted_;
  const int* irq_level_;
};

}  // namespace m68k
