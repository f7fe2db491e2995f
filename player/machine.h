// The ST that tunes run in: 4 MB of RAM, the player's ROM, the YM2149, the MFP, the STE's DMA
// sound and microwire, a 50 Hz VBL, and TOS's calls. A tune is called like a subroutine (INIT,
// PLAY, EXIT) from the ROM's idle loop; interrupts run in between, as they would under TOS.
// Everything is timed in cycles of the 68000 (PAL clock). Unknown addresses read as $FF and
// ignore writes; the machine never stops the host, whatever the code it runs does.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <utility>

#include "cpu/cpu.h"
#include "io_decode.h"
#include "mfp.h"
#include "sound_output.h"
#include "tos.h"

namespace player {

inline constexpr std::uint64_t cpu_hz = 8'021'247;  // 32.084988 MHz / 4, a PAL ST

// Where things lie in the emulated memory.
struct MemoryMap {
  static constexpr std::uint32_t ram_size = 4u << 20;
  static constexpr std::uint32_t user_stack_top = 0x20000;
  static constexpr std::uint32_t super_stack_top = 0x38000;  // 96 KB of supervisor stack below
  // A tune is copied here: like a TOS program's, an address on no large boundary (256 bytes
  // past one of 512), as some replays that align copies of their code down to a boundary
  // assume of where they were loaded.
  static constexpr std::uint32_t image_base = 0x40100;
  static constexpr std::uint32_t basepage = 256;          // below it, as TOS loads a program
  static constexpr std::uint32_t screen_base = 0x3F8000;  // the screen TOS would show, at the top
  static constexpr std::uint32_t max_image = 2u << 20;
  // Space left after a tune's image for what it uses without asking (tables, buffers).
  static constexpr std::uint32_t image_workspace = 512u << 10;
};

// What the processor saved when it took an exception TOS would end a program on, read back
// from its frame: enough to say which instruction did what.
struct FaultFrame {
  int vector = 0;
  std::uint32_t pc = 0;         // the saved program counter
  bool at_instruction = false;  // pc is the instruction's own address (else the next one's)
  std::uint16_t opcode = 0;     // the instruction word (0 when not known)
  bool has_access = false;      // bus and address errors: the access that failed
  std::uint32_t access = 0;     // its address
  bool read = false;            // a read (else a write)
  bool fetch = false;           // an instruction fetch
};

// Why the machine stopped running a tune.
enum class Fault {
  none,
  exception,   // an exception TOS would end a program on (bus/address error, illegal, ...)
  halted,      // a double fault stopped the processor
  terminated,  // the program called Pterm
};

class Machine final : public m68k::Bus, private TosHost {
 public:
  static constexpr std::uint64_t line_cycles = 512;
  static constexpr std::uint64_t vbl_cycles = line_cycles * 313;  // 160256 cycles, about 50.05 Hz
  // The 200 displayed lines of a frame, counted from the VBL; each one's end is an event for
  // timer B (the picture ends some 136 cycles before the line does).
  static constexpr std::uint64_t first_display_line = 63;
  static constexpr std::uint64_t display_lines = 200;
  static constexpr std::uint64_t display_end_in_line = 376;
  // The grid the reference way stops on, and the fast way while a call is to return.
  static constexpr std::uint64_t max_slice = 256;

  // Null when the machine or its memory cannot be had: the library runs without exceptions.
  static std::unique_ptr<Machine> create();
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Cold start with `image` at the load address: memory cleared, TOS's state, devices as TOS
  // leaves them, the CPU idle. False (and nothing started) when the image does not fit.
  bool boot(std::span<const std::uint8_t> image);

  // Calls the routine at `address` with d0 = `d0`, in supervisor state with interrupts at
  // level 3 open. Only while at_rest().
  void start_call(std::uint32_t address, std::uint32_t d0);
  // Idle between calls: no call running, no interrupt handler on the stack.
  bool at_rest() const;
  bool call_running() const { return call_running_; }
  // Cycles since the running call started.
  std::uint64_t call_cycles() const { return now() - call_start_; }

  // Runs the machine until the cycle counter reaches `cycle` (it may pass it by a few cycles).
  void run_until(std::uint64_t cycle);
  // The same, but returns as soon as the machine is at rest (a call has returned).
  void run_until_rest(std::uint64_t cycle);
  std::uint64_t now() const { return cpu_.cycles(); }

  Fault fault() const { return fault_; }
  int fault_vector() const { return fault_vector_; }
  // With Fault::exception: what the processor's frame says about it.
  const FaultFrame& fault_frame() const { return fault_frame_; }
  // Accesses to addresses nothing answers on (a diagnostic).
  std::uint64_t unknown_accesses() const { return unknown_accesses_; }

  // The reference way of running (false: the default): the sound chips stepped one by one, a
  // sleeping processor idled step by step and the devices brought up to date every max_slice
  // cycles, the plainest model, against which the fast way is checked. The same machine either
  // way; the sound agrees to within rounding.
  void set_reference(bool on);
  bool reference() const { return reference_; }

  SoundOutput& sound() { return sound_; }
  const SoundOutput& sound() const { return sound_; }
  Mfp& mfp() { return mfp_; }
  std::span<std::uint8_t> ram() {
    ram_untouched_ = false;
    return ram_;
  }
  m68k::Cpu& cpu() {
    ram_untouched_ = false;  // the caller may run it
    return cpu_;
  }

  // m68k::Bus
  std::uint8_t read8(std::uint32_t address) override;
  std::uint16_t read16(std::uint32_t address) override;
  void write8(std::uint32_t address, std::uint8_t value) override;
  void write16(std::uint32_t address, std::uint16_t value) override;
  void reset_devices() override;
  int acknowledge_interrupt(int level) override;

 private:
  // TosHost
  std::uint8_t psg_read(int reg) override;
  void psg_write(int reg, std::uint8_t value) override;
  // Where a write the queue does not take at once goes (see SoundOutput::queue_ym_write()).
  [[gnu::noinline]] void write_psg_slowly(int reg, std::uint8_t value);
  std::uint8_t mfp_read(int reg) override;
  void mfp_write(int reg, std::uint8_t value) override;
  void end_program() override;

  void reset_hardware();
  void set_idle();
  void slice(std::uint64_t cycle, bool on_grid);
  std::uint64_t next_event() {
    return std::min({mfp_.next_event(), next_vbl_, sound_.next_dma_frame_end(), next_display_line_end()});
  }
  static constexpr std::uint64_t grid_stop_after(std::uint64_t cycle) { return (cycle / max_slice + 1) * max_slice; }
  // After a write that may bring a device's next event forward: the running CPU stops there.
  void event_moved();
  void service();
  void catch_up_sound();
  // The MFP sees the sound only through the DMA frame ends (timer A's events, the activity
  // line): the sound needs bringing up to date for it only once a frame may have ended. Asked
  // at every access to the MFP, so inline.
  void catch_up_dma_frames() {
    if (sound_.next_dma_frame_end() <= now()) catch_up_sound();
  }
  // Writes to what the DMA sound fetches before the current run ends come through the bus.
  void watch_dma_fetches() {
    const auto& [rest, next] = dma_fetches_;
    if (rest.end > rest.begin || next.end > next.begin || std::as_const(sound_).dma().active()) rewatch_dma_fetches();
  }
  void rewatch_dma_fetches();
  void write_dma_memory(std::uint32_t address);
  // After every access that may change a request: which does nothing when the level is as
  // it was, so inline.
  void update_interrupts() {
    const int level = mfp_.interrupt_request() ? mfp_level : vbl_pending_ ? vbl_level : 0;
    cpu_.set_interrupt_level(level);
  }
  static constexpr int mfp_level = 6;
  static constexpr int vbl_level = 4;
  std::uint64_t next_display_line_end() const;
  std::uint64_t display_line_end_from(std::uint64_t cycle) const;
  void dma_line_changed();
  void host_write(std::uint32_t offset, std::uint16_t value);
  void read_fault_frame(int vector);
  void send_microwire(std::uint16_t value);
  std::uint8_t read_mfp(int reg);
  void write_mfp(int reg, std::uint8_t value);
  std::uint8_t io_read(std::uint32_t address);
  void io_write(std::uint32_t address, std::uint8_t value);
  void psg_port_write(int reg, std::uint8_t value);
  [[gnu::noinline]] std::uint8_t read8_elsewhere(std::uint32_t address);
  [[gnu::noinline]] void write8_elsewhere(std::uint32_t address, std::uint8_t value);

  struct FreeRam {
    void operator()(std::uint8_t* ram) const { std::free(ram); }
  };
  using RamBlock = std::unique_ptr<std::uint8_t[], FreeRam>;
  explicit Machine(RamBlock ram);

  // From calloc: zero, and given pages by the system only where written. A tune writes a small
  // part of the 4 MB, so the first boot leaves memory nothing has written alone instead of
  // clearing it (which would cost a page fault for every 4 KB).
  RamBlock ram_block_;
  std::span<std::uint8_t> ram_;
  bool ram_untouched_ = true;  // nothing has run or written to memory since it was allocated
  m68k::Cpu cpu_;
  Mfp mfp_;
  SoundOutput sound_;
  Tos tos_;
  std::uint8_t psg_select_ = 0;
  std::uint8_t microwire_high_ = 0;                              // a byte write's first half, sent with the second
  std::array<std::uint8_t, io_ranges::video.span> video_{};      // what was written
  std::array<std::uint8_t, io_ranges::blitter.span> blitter_{};  // the same
  std::uint8_t memory_config_ = 0;
  std::uint64_t next_vbl_ = 0;
  bool vbl_pending_ = false;
  std::uint64_t lines_counted_ = 0;  // display line ends before this cycle have been counted
  bool call_running_ = false;
  std::uint64_t call_start_ = 0;
  Fault fault_ = Fault::none;
  int fault_vector_ = 0;
  FaultFrame fault_frame_;
  std::uint32_t host_args_ = 0;
  std::uint32_t host_result_ = 0;
  std::uint64_t unknown_accesses_ = 0;
  bool reference_ = false;
  std::uint64_t dma_watch_until_ = 0;  // past the end of the current run
  std::array<DmaSound::Range, 2> dma_fetches_{};
};

}  // namespace player
