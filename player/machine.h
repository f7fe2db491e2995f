// The ST that tunes run in: 4 MB of RAM, the player's ROM, the YM2149, the MFP, the STE's DMA
// sound and microwire, a 50 Hz VBL, and TOS's calls. A tune is called like a subroutine (INIT,
// PLAY, EXIT) from the ROM's idle loop; interrupts run in between, as they would under TOS.
// Everything is timed in cycles of the 68000 (PAL clock). Unknown addresses read as $FF and
// ignore writes; the machine never stops the host, whatever the code it runs does.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "cpu/cpu.h"
#include "mfp.h"
#include "sound_output.h"
#include "tos.h"

namespace player {

inline constexpr uint64_t kCpuHz = 8'021'247;  // 32.084988 MHz / 4, a PAL ST

// Where things lie in the emulated memory.
struct MemoryMap {
  static constexpr uint32_t kRamSize = 4u << 20;
  static constexpr uint32_t kUserStackTop = 0x20000;
  static constexpr uint32_t kSuperStackTop = 0x38000;  // 96 KB of supervisor stack below
  static constexpr uint32_t kImageBase = 0x40000;      // a tune is copied here
  static constexpr uint32_t kBasepage = 256;           // below it, as TOS loads a program
  static constexpr uint32_t kScreenBase = 0x3F8000;    // the screen TOS would show, at the top
  static constexpr uint32_t kMaxImage = 2u << 20;
  // Space left after a tune's image for what it uses without asking (tables, buffers).
  static constexpr uint32_t kImageWorkspace = 512u << 10;
};

// Why the machine stopped running a tune.
enum class Fault {
  kNone,
  kException,   // an exception TOS would end a program on (bus/address error, illegal, ...)
  kHalted,      // a double fault stopped the processor
  kTerminated,  // the program called Pterm
};

class Machine final : public m68k::Bus, private TosHost {
 public:
  static constexpr uint64_t kLineCycles = 512;
  static constexpr uint64_t kVblCycles = kLineCycles * 313;  // 160256 cycles, about 50.05 Hz
  // The 200 displayed lines of a frame, counted from the VBL; each one's end is an event for
  // timer B (the picture ends some 136 cycles before the line does).
  static constexpr uint64_t kFirstDisplayLine = 63;
  static constexpr uint64_t kDisplayLines = 200;
  static constexpr uint64_t kDisplayEndInLine = 376;
  // Longest stretch the CPU runs without the devices being brought up to date; bounds how late
  // a timer started by the running code can fire for the first time.
  static constexpr uint64_t kMaxSlice = 256;

  Machine();
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Cold start with `image` at the load address: memory cleared, TOS's state, devices as TOS
  // leaves them, the CPU idle. False (and nothing started) when the image does not fit.
  bool boot(std::span<const uint8_t> image);

  // Calls the routine at `address` with d0 = `d0`, in supervisor state with interrupts at
  // level 3 open. Only while at_rest().
  void start_call(uint32_t address, uint32_t d0);
  // Idle between calls: no call running, no interrupt handler on the stack.
  bool at_rest() const;
  bool call_running() const { return call_running_; }
  // Cycles since the running call started.
  uint64_t call_cycles() const { return now() - call_start_; }

  // Runs the machine until the cycle counter reaches `cycle` (it may pass it by a few cycles).
  void run_until(uint64_t cycle);
  // The same, but returns as soon as the machine is at rest (a call has returned).
  void run_until_rest(uint64_t cycle);
  uint64_t now() const { return cpu_.cycles(); }

  Fault fault() const { return fault_; }
  int fault_vector() const { return fault_vector_; }
  // Accesses to addresses nothing answers on (a diagnostic).
  uint64_t unknown_accesses() const { return unknown_accesses_; }

  // The reference way of running (false: the default): the sound chips stepped one by one and a
  // sleeping processor idled step by step, as the first versions of this machine did. The same
  // machine either way; the sound agrees to within rounding.
  void set_reference(bool on);
  bool reference() const { return reference_; }

  SoundOutput& sound() { return sound_; }
  const SoundOutput& sound() const { return sound_; }
  Mfp& mfp() { return mfp_; }
  std::span<uint8_t> ram() { return ram_; }
  m68k::Cpu& cpu() { return cpu_; }

  // m68k::Bus
  uint8_t read8(uint32_t address) override;
  uint16_t read16(uint32_t address) override;
  void write8(uint32_t address, uint8_t value) override;
  void write16(uint32_t address, uint16_t value) override;
  void reset_devices() override;
  int acknowledge_interrupt(int level) override;

 private:
  // TosHost
  uint8_t psg_read(int reg) override;
  void psg_write(int reg, uint8_t value) override;
  uint8_t mfp_read(int reg) override;
  void mfp_write(int reg, uint8_t value) override;
  void end_program() override;

  void reset_hardware();
  void set_idle();
  void slice(uint64_t cycle);
  void service();
  void catch_up_sound();
  void update_interrupts();
  uint64_t next_display_line_end() const;
  uint64_t display_line_end_from(uint64_t cycle) const;
  void dma_line_changed();
  void host_write(uint32_t offset, uint16_t value);
  void send_microwire(uint16_t value);
  uint8_t io_read(uint32_t address);
  void io_write(uint32_t address, uint8_t value);

  std::vector<uint8_t> ram_;
  m68k::Cpu cpu_;
  Mfp mfp_;
  SoundOutput sound_;
  Tos tos_;
  uint8_t psg_select_ = 0;
  uint8_t microwire_high_ = 0;    // a byte write's first half, sent with the second
  std::vector<uint8_t> video_;    // $FF8200-$FF82FF: what was written
  std::vector<uint8_t> blitter_;  // $FF8A00-$FF8A3F
  uint8_t memory_config_ = 0;
  uint64_t next_vbl_ = 0;
  bool vbl_pending_ = false;
  uint64_t lines_counted_ = 0;  // display line ends before this cycle have been counted
  bool call_running_ = false;
  uint64_t call_start_ = 0;
  Fault fault_ = Fault::kNone;
  int fault_vector_ = 0;
  uint32_t host_args_ = 0;
  uint32_t host_result_ = 0;
  uint64_t unknown_accesses_ = 0;
  bool reference_ = false;
};

}  // namespace player
