// Which device answers at an address of the I/O area ($FF8000-$FFFFFF, 24-bit addresses), and
// which of its registers. Each device's range is written here once; the machine's byte and word
// reads and writes all go by decode_io().
#pragma once
#include <cstdint>

#include "mfp.h"

namespace player {

enum class IoDevice : std::uint8_t {
  none,           // nothing answers: a read gives $FF, a write is ignored, both are counted
  mfp,            // the 68901, on the odd bytes
  psg,            // the sound chip's port
  dma_sound,      // the STE's DMA sound
  microwire,      // the STE's microwire interface to the mixer chip
  video,          // the video shifter: what was written is kept and read back
  blitter,        // the same
  memory_config,  // the MMU's memory configuration byte
  acia,           // the keyboard and MIDI ACIAs: ready to send, nothing received
};

struct IoRegister {
  static constexpr int no_register = -1;
  // The sound chip's port: the select register and the data register. Each pair of words
  // from the first mirrors it.
  static constexpr int psg_select = 0, psg_data = 1;
  // The microwire's word registers; the byte lane is the address's lowest bit.
  static constexpr int microwire_data = 0, microwire_mask = 1;

  IoDevice device = IoDevice::none;
  // The MFP's: its register number, or no_register on the even bytes and past the last one.
  // The sound chip's port and the microwire: one of the registers above. The rest: bytes from
  // the device's first address.
  int reg = no_register;

  friend constexpr bool operator==(const IoRegister&, const IoRegister&) = default;
};

// A device's addresses: [first, first + span).
struct IoRange {
  std::uint32_t first;
  std::uint32_t span;
  constexpr bool contains(std::uint32_t a) const { return a - first < span; }
  constexpr int offset(std::uint32_t a) const { return int(a - first); }
};

namespace io_ranges {

inline constexpr std::uint32_t base = 0xFF8000;  // every device register lies at or above
inline constexpr IoRange memory_config{0xFF8001, 1};
inline constexpr IoRange video{0xFF8200, 0x100};
inline constexpr IoRange psg{0xFF8800, 0x100};
inline constexpr IoRange dma_sound{0xFF8900, 0x22};
inline constexpr IoRange microwire{0xFF8922, 4};
inline constexpr IoRange blitter{0xFF8A00, 0x40};
inline constexpr IoRange mfp{0xFFFA00, 0x40};
inline constexpr IoRange acia{0xFFFC00, 8};

}  // namespace io_ranges

// Interrupt handlers reach the MFP and the sound chip far more often than anything else, so
// those come first: where a caller asks only whether an address is one of theirs, the compiler
// keeps just their tests.
constexpr IoRegister decode_io(std::uint32_t a) {
  if (io_ranges::mfp.contains(a)) {
    const int reg = io_ranges::mfp.offset(a) >> 1;
    return {IoDevice::mfp, (a & 1) && reg < Mfp::register_count ? reg : IoRegister::no_register};
  }
  if (io_ranges::psg.contains(a)) return {IoDevice::psg, (a & 2) ? IoRegister::psg_data : IoRegister::psg_select};
  if (io_ranges::dma_sound.contains(a)) return {IoDevice::dma_sound, io_ranges::dma_sound.offset(a)};
  if (io_ranges::microwire.contains(a))
    return {IoDevice::microwire,
            io_ranges::microwire.offset(a) < 2 ? IoRegister::microwire_data : IoRegister::microwire_mask};
  if (io_ranges::video.contains(a)) return {IoDevice::video, io_ranges::video.offset(a)};
  if (io_ranges::blitter.contains(a)) return {IoDevice::blitter, io_ranges::blitter.offset(a)};
  if (io_ranges::memory_config.contains(a)) return {IoDevice::memory_config, 0};
  if (io_ranges::acia.contains(a)) return {IoDevice::acia, io_ranges::acia.offset(a)};
  return {};
}

}  // namespace player
