// The STE's microwire interface and the LMC1992 volume and tone chip behind it. Software writes
// a mask and then a data word; the interface shifts the masked data bits out one per
// microsecond, rotating both registers as it goes, so they read back rotated until all 16
// shifts are done. The LMC1992 sits after the YM and DMA sound are joined: its master volume,
// left/right attenuation and tone controls act on both, its mixer setting on the YM alone.
#pragma once
#include <cstdint>

namespace player {

class Microwire {
 public:
  explicit Microwire(std::uint64_t cpu_hz) : cpu_hz_(cpu_hz) {}

  // The state the player starts in: full volume, flat tone, YM and DMA sound mixed.
  void reset();
  std::uint16_t read_data(std::uint64_t now) const { return rotated(data_, now); }
  std::uint16_t read_mask(std::uint64_t now) const { return rotated(mask_, now); }
  void write_data(std::uint16_t value, std::uint64_t now);
  void write_mask(std::uint16_t value) { mask_ = value; }

  // Linear gains applied to each source's signal (volume, balance and mixer together): per
  // side, and for a mono signal the mean of both sides.
  double left_gain() const;
  double right_gain() const;
  double ym_mix() const;  // the mixer's share of the YM: 1, 1/4 (-12 dB) or 0
  double ym_gain() const { return (left_gain() + right_gain()) / 2 * ym_mix(); }
  double dma_gain() const { return (left_gain() + right_gain()) / 2; }
  // Tone controls in dB, -12..+12 (0 = flat).
  int bass_db() const { return 2 * (bass_ - 6); }
  int treble_db() const { return 2 * (treble_ - 6); }

  int master() const { return master_; }  // 0..40, 2 dB steps from -80 dB
  int left() const { return left_; }      // 0..20, from -40 dB
  int right() const { return right_; }
  int mixer() const { return mixer_; }  // 0: YM at -12 dB, 1: YM, 2: no YM
  int bass() const { return bass_; }    // 0..12, 6 = flat
  int treble() const { return treble_; }

 private:
  std::uint16_t rotated(std::uint16_t v, std::uint64_t now) const;
  void command(std::uint32_t bits);

  std::uint64_t cpu_hz_;
  std::uint16_t data_ = 0;
  std::uint16_t mask_ = 0;
  std::uint64_t shift_start_ = 0;
  bool shifted_ = false;
  int master_ = 40, left_ = 20, right_ = 20, bass_ = 6, treble_ = 6, mixer_ = 1;
};

}  // namespace player
