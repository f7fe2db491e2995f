// The ST's audio path: the YM2149's three channels through the joined-output mix and the STE's
// DMA sound, each at the gain the microwire-controlled mixer sets, down to 44.1 kHz, with the
// output's coupling capacitor taking away the constant part. The chips run in steps of 32 CPU
// cycles (the YM's clock divided by 8) and are brought up to date before every register access,
// so each write takes effect at the step it was made in.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "dma_sound.h"
#include "downsampler.h"
#include "microwire.h"
#include "ym2149.h"

namespace player {

class SoundOutput {
 public:
  static constexpr uint32_t kSampleRate = 44100;
  static constexpr uint32_t kCyclesPerStep = 32;
  static constexpr size_t kBufferSamples = 8192;
  // Output units per unit of signal (one YM channel at level 15 alone).
  static constexpr double kScale = 16384.0;

  explicit SoundOutput(uint64_t cpu_hz);

  void reset(uint64_t now);
  // Runs the chips up to `now`. Returns the number of DMA frames that ended meanwhile.
  int advance(uint64_t now, std::span<const uint8_t> ram);
  // The cycle from which advance() reports the DMA sound's current frame as ended, or UINT64_MAX.
  uint64_t next_dma_frame_end() const;

  Ym2149& ym() { return ym_; }
  DmaSound& dma() { return dma_; }
  Microwire& microwire() { return microwire_; }
  const Ym2149& ym() const { return ym_; }
  // Call after the microwire was written: its gains are read once per change.
  void update_gains();

  // Samples waiting to be taken (older ones are dropped when nobody takes them).
  size_t available() const { return size_t(written_ - read_); }
  // Takes up to out.size() samples scaled by gain (1 = full level), rounded and clamped.
  size_t take(std::span<int16_t> out, double gain);
  void discard() { read_ = written_; }

 private:
  Ym2149 ym_;
  YmMix mix_;
  DmaSound dma_;
  Microwire microwire_;
  Downsampler downsampler_;
  uint64_t step_time_ = 0;  // start of the next step
  float ym_gain_ = 1;
  float dma_gain_ = 1;
  double dc_in_ = 0;  // coupling capacitor: last input and output
  double dc_out_ = 0;
  std::array<float, kBufferSamples> buffer_{};
  uint64_t written_ = 0;
  uint64_t read_ = 0;
};

}  // namespace player
