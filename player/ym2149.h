// The YM2149 sound chip: three square-wave tone channels, one noise generator, one envelope
// generator of 32 steps, and the ST's way of joining the three channel outputs into one signal.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace player {

// Output of one channel on a fixed level 0..15, measured on an ST, level 15 = 1.
inline constexpr std::array<double, 16> ym_measured_levels = {0.000, 0.005, 0.008, 0.012, 0.018, 0.024, 0.036, 0.048,
                                                              0.069, 0.095, 0.139, 0.191, 0.287, 0.407, 0.648, 1.000};

// The chip's 32-step DAC: step 2L+1 is fixed level L (the measured value); the even steps,
// reached only by the envelope, lie halfway between their neighbours on a log scale.
double ym_dac_level(int step);

class Ym2149 {
 public:
  Ym2149() { reset(); }

  void reset();
  void write(int reg, std::uint8_t value);  // reg 0..15; writing R13 restarts the envelope
  std::uint8_t read(int reg) const;         // as the chip returns it (unused bits read 0)

  // One step of the chip's clock divided by 8, the rate the tone counters run at. Writes each
  // channel's DAC step 0..31 (0 while its output is low).
  void step(std::array<std::uint8_t, 3>& dac) {
    for (size_t c = 0; c < 3; ++c) {
      if (++tone_count_[c] >= tone_period_[c]) {
        tone_count_[c] = 0;
        tone_bits_ ^= 1u << c;
      }
    }
    if (++noise_count_ >= noise_period_) {
      noise_count_ = 0;
      const std::uint32_t bit = (lfsr_ ^ (lfsr_ >> 3)) & 1;
      lfsr_ = (lfsr_ >> 1) | (bit << 16);
      noise_bits_ = (lfsr_ & 1) ? 7u : 0u;
    }
    if (++env_count_ >= env_period_) {
      env_count_ = 0;
      advance_envelope();
    }
    output(dac);
  }
  // Each channel's DAC step now, or with the tone outputs in `flip` the other way round.
  void output(std::array<std::uint8_t, 3>& dac, std::uint32_t flip = 0) const {
    const std::uint32_t on = ((tone_bits_ ^ flip) | tone_off_) & (noise_bits_ | noise_off_);
    const std::uint8_t env = envelope_step();
    for (size_t c = 0; c < 3; ++c) dac[c] = (on >> c) & 1 ? (uses_env_[c] ? env : fixed_step_[c]) : 0;
  }

  // Steps until the next one in which a counter that can be heard wraps (a tone or noise
  // generator that a channel with a level lets through, an envelope that a channel follows and
  // that still moves); UINT64_MAX when none. Tones of period 1 are left out: they turn round in
  // every step (see flickering()). The steps before it leave every other DAC step as it is.
  std::uint64_t steps_to_event() const;
  // The channels heard with a tone of period 1, as bits 0..2: their outputs turn round in every
  // step, so until the next event the steps alternate between two sets of DAC steps.
  std::uint32_t flickering() const { return flickering_; }
  // Runs n steps at once, n < steps_to_event(): the counters nobody hears wrap as they would.
  void skip(std::uint64_t n);

  // A channel's level for a meter: 0..15, 15 while the envelope drives it.
  int meter_level(int channel) const;
  // The envelope's current step 0..31.
  std::uint8_t envelope_step() const { return std::uint8_t(env_attack_ ? env_pos_ : 31 - env_pos_); }

 private:
  void advance_envelope();
  void update_heard();

  std::array<std::uint8_t, 16> regs_{};
  std::array<std::uint32_t, 3> tone_period_{};
  std::array<std::uint32_t, 3> tone_count_{};
  std::uint32_t tone_bits_ = 0;
  std::uint32_t tone_off_ = 0;   // mixer bits 0-2
  std::uint32_t noise_off_ = 0;  // mixer bits 3-5, moved to 0-2
  std::uint32_t noise_period_ = 2;
  std::uint32_t noise_count_ = 0;
  std::uint32_t noise_bits_ = 0;
  std::uint32_t lfsr_ = 1;
  std::uint32_t env_period_ = 1;
  std::uint32_t env_count_ = 0;
  int env_pos_ = 0;  // 0..31 within the current cycle
  bool env_attack_ = false;
  bool env_holding_ = false;
  std::array<bool, 3> uses_env_{};
  std::array<std::uint8_t, 3> fixed_step_{};
  // Kept by update_heard(): the channels whose tones are heard (period above 1, or 1), and
  // whether the noise and the envelope are.
  std::uint32_t tones_heard_ = 0;
  std::uint32_t flickering_ = 0;
  bool noise_heard_ = false;
  bool envelope_heard_ = false;
};

// The ST joins the three channel outputs directly. Each output stage is modelled as a source
// follower with a square-law current: it drives the shared load only while its own drive is
// above the joined voltage. So channels add up less than linearly (two loud channels give
// about 1.5 times one, three about 1.8), and a much quieter channel adds nothing while a loud
// one holds the joined output above its drive. The law's one constant is our choice: no
// measurement of joined channels was available. Values are in units of one channel at level 15.
class YmMix {
 public:
  YmMix();
  float operator()(const std::array<std::uint8_t, 3>& dac) const {
    return table_[size_t(dac[0]) << 10 | size_t(dac[1]) << 5 | dac[2]];
  }
  // The same law, solved directly (the table holds it for every combination of steps).
  static double joined(const std::array<double, 3>& single_outputs);

 private:
  std::array<float, 32 * 32 * 32> table_{};
};

}  // namespace player
