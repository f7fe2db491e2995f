// The host side of the player's operating system: the trap calls the ROM passes through its port
// (GEMDOS, BIOS and XBIOS functions that only move data), the memory TOS sets up at boot
// (system variables, cookie jar, VBL queue) and Dosound's sound lists on the 50 Hz tick.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace player {

// What the calls reach of the rest of the machine.
class TosHost {
 public:
  virtual std::uint8_t psg_read(int reg) = 0;
  virtual void psg_write(int reg, std::uint8_t value) = 0;
  virtual std::uint8_t mfp_read(int reg) = 0;
  virtual void mfp_write(int reg, std::uint8_t value) = 0;
  // Pterm: the program ended itself.
  virtual void end_program() = 0;

 protected:
  ~TosHost() = default;
};

class Tos {
 public:
  // GEMDOS error codes.
  static constexpr std::int32_t invalid_function = -32;
  static constexpr std::int32_t file_not_found = -33;

  explicit Tos(std::span<std::uint8_t> ram) : ram_(ram) {}

  // Fills the system variables, vectors, cookie jar and ROM variables; memory for Malloc lies
  // in [heap_start, heap_end).
  void boot(std::uint32_t heap_start, std::uint32_t heap_end, std::uint32_t screen);

  // The running program as TOS would have loaded it: its basepage (256 bytes, below `text`),
  // its code and data (`length` bytes at `text`) and the space after them it may use.
  void set_program(std::uint32_t basepage, std::uint32_t text, std::uint32_t length, std::uint32_t bss_length);

  // One call through trap #1, #13 or #14; `args` points at the function number. Returns D0.
  std::uint32_t call(int trap, std::uint32_t args, TosHost& host);

  // The 200 Hz system tick.
  void tick(TosHost& host);

 private:
  std::uint32_t gemdos(int fn, std::uint32_t args, TosHost& host);
  std::uint32_t bios(int fn, std::uint32_t args);
  std::uint32_t xbios(int fn, std::uint32_t args, TosHost& host);
  void xbtimer(int timer, std::uint8_t control, std::uint8_t data, std::uint32_t vector, TosHost& host);
  void set_channel(int channel, bool enabled, TosHost& host);
  void sound_step(TosHost& host);

  std::uint8_t peek8(std::uint32_t a) const { return a < ram_.size() ? ram_[a] : 0; }
  std::uint16_t peek16(std::uint32_t a) const { return std::uint16_t(peek8(a) << 8 | peek8(a + 1)); }
  std::uint32_t peek32(std::uint32_t a) const { return std::uint32_t(peek16(a)) << 16 | peek16(a + 2); }
  void poke16(std::uint32_t a, std::uint16_t v);
  void poke32(std::uint32_t a, std::uint32_t v);

  std::span<std::uint8_t> ram_;
  std::uint32_t heap_start_ = 0;
  std::uint32_t heap_next_ = 0;
  std::uint32_t heap_end_ = 0;
  std::uint32_t last_block_ = 0;
  std::uint32_t dta_ = 0;
  std::uint32_t random_seed_ = 0;
  int ticks_ = 0;
  // Dosound's list: where it is (0 = none), ticks to wait, the temporary register.
  std::uint32_t sound_list_ = 0;
  int sound_wait_ = 0;
  std::uint8_t sound_temp_ = 0;
};

}  // namespace player
