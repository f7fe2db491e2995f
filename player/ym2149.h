// The YM2149 sound chip: three square-wave tone channels, one noise generator, one envelope
// generator of 32 steps, and the ST's way of joining the three channel outputs into one signal.
#pragma once
#include <algorithm>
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

  // The chip's state at power-on; its clock goes on where it was.
  void reset();
  // Writes take effect from the step now() on. Writing R13 restarts the envelope.
  void write(int reg, std::uint8_t value);  // reg 0..15
  std::uint8_t read(int reg) const;         // as the chip returns it (unused bits read 0)
  // A value as register `reg` (0..15) keeps it.
  static std::uint8_t kept_bits(int reg, std::uint8_t value) { return value & register_masks[size_t(reg)]; }
  // The one register whose every write acts, even of the value it holds: it restarts the envelope.
  static constexpr int envelope_shape_register = 13;
  // Writes of the envelope shape register since power-on (each one restarted the envelope), so
  // that a register trace can tell a frame that wrote it from one that left it.
  std::uint64_t envelope_writes() const { return envelope_writes_; }

  // Steps of the chip's clock divided by 8 (the rate the tone counters run at) since power-on:
  // the number of the step that runs next.
  std::uint64_t now() const { return now_; }

  // One step, the exact way: every counter counts.
  void step() {
    const std::uint64_t t = now_++;
    for (size_t c = 0; c < 3; ++c) {
      if (counters_[c].next == t) {
        counters_[c].wrap_at(t);
        tone_bits_ ^= 1u << c;
      }
    }
    if (counters_[noise].next == t) {
      counters_[noise].wrap_at(t);
      shift_noise(1);
    }
    if (counters_[envelope].next == t) {
      counters_[envelope].wrap_at(t);
      advance_envelope();
    }
  }

  // The same steps by events: only a counter that can be heard (a tone or noise generator that
  // a channel with a level lets through, an envelope that a channel follows and that still
  // moves) is run as it wraps; the others catch up, by arithmetic, when a register is written.
  // Tones of period 1 turn round in every step and are left out of the events too (see
  // flickering()). Between events every DAC step stays as it is.
  //
  // The step of the next event, UINT64_MAX when none.
  std::uint64_t next_event() const {
    std::uint64_t t = UINT64_MAX;
    for (size_t i = 0; i < counter_count; ++i)
      if ((events_ >> i) & 1) t = std::min(t, counters_[i].next);
    return t;
  }
  // Runs steps now() .. t, t <= next_event(), the steps before t having no event. After it
  // output() gives step t's DAC steps.
  void run_to(std::uint64_t t);
  // Steps now() .. t - 1 pass, none an event (t <= next_event()).
  void pass_to(std::uint64_t t) { now_ = t; }
  // Brings every counter up to now(), as the exact way has it, and what is heard with them.
  void catch_up();

  // The channels heard with a tone of period 1, as bits 0..2: their outputs turn round in every
  // step, so until the next event the steps alternate between output() and output(flickering()).
  std::uint32_t flickering() const { return flickering_; }

  // Each channel's DAC step 0..31 now (0 while its output is low), or with the tone outputs in
  // `flip` the other way round.
  void output(std::array<std::uint8_t, 3>& dac, std::uint32_t flip = 0) const {
    const std::uint32_t on = ((tone_bits_ ^ flip) | tone_off_) & (noise_bits_ | noise_off_);
    const std::uint8_t env = envelope_step();
    for (size_t c = 0; c < 3; ++c) dac[c] = (on >> c) & 1 ? (uses_env_[c] ? env : fixed_step_[c]) : 0;
  }

  // The same three DAC steps packed as YmMix indexes them: A in bits 10-14, B in 5-9, C in 0-4.
  std::uint32_t dac_index(std::uint32_t flip = 0) const {
    const std::uint32_t on = ((tone_bits_ ^ flip) | tone_off_) & (noise_bits_ | noise_off_);
    return (fixed_index_ | std::uint32_t(envelope_step()) * envelope_spread_) & channel_fields[on & 7];
  }
  // The fields of dac_index() of the channels in bits 0..2 of the index into this table.
  static constexpr std::array<std::uint32_t, 8> channel_fields = {
      0, 0x1F << 10, 0x1F << 5, 0x3FF << 5, 0x1F, 0x1F << 10 | 0x1F, 0x3FF, 0x7FFF};

  // A channel's level for a meter: 0..15, 15 while the envelope drives it.
  int meter_level(int channel) const;
  // The envelope's current step 0..31.
  std::uint8_t envelope_step() const { return std::uint8_t(env_attack_ ? env_pos_ : 31 - env_pos_); }

 private:
  // Register bits the chip keeps (the rest read back as 0).
  static constexpr std::array<std::uint8_t, 16> register_masks = {0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0x1F, 0xFF,
                                                                  0x1F, 0x1F, 0x1F, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF};

  // A counter that counts steps up to its period and then starts again from 0: told by the
  // step its count was last 0 after and the step it next reaches the period in.
  struct Counter {
    std::uint32_t period = 1;
    std::uint64_t zero_after = 0;  // the count was 0 after this many steps
    std::uint64_t next = 0;        // the step in which it reaches the period
    void wrap_at(std::uint64_t t) {
      zero_after = t + 1;
      next = t + period;
    }
    // A new period counts on from the count reached; a count already past it wraps in the
    // next step.
    void set_period(std::uint32_t p, std::uint64_t now) {
      period = p;
      next = std::max(zero_after + p - 1, now);
    }
    void restart(std::uint64_t now) {
      zero_after = now;
      next = now + period - 1;
    }
    // Wraps in the steps before t; returns how many.
    std::uint64_t wraps_before(std::uint64_t t) {
      if (next >= t) return 0;
      const std::uint64_t late = t - 1 - next;
      const std::uint64_t n = 1 + (late < period ? 0 : late / period);
      wrap_at(next + (n - 1) * period);
      return n;
    }
  };
  static constexpr size_t noise = 3;
  static constexpr size_t envelope = 4;
  static constexpr size_t counter_count = 5;

  void catch_up_counter(size_t i);
  void shift_noise(std::uint64_t shifts);
  void advance_envelope();
  void move_envelope(std::uint64_t moves);
  void update_heard();

  std::uint64_t now_ = 0;
  std::uint64_t envelope_writes_ = 0;
  std::array<std::uint8_t, 16> regs_{};
  std::array<Counter, counter_count> counters_{};  // tones A, B, C, noise, envelope
  std::uint32_t tone_bits_ = 0;
  std::uint32_t tone_off_ = 0;   // mixer bits 0-2
  std::uint32_t noise_off_ = 0;  // mixer bits 3-5, moved to 0-2
  std::uint32_t noise_bits_ = 0;
  std::uint32_t lfsr_ = 1;
  std::uint64_t noise_shifts_ = 0;  // owed while nobody hears the noise
  int env_pos_ = 0;  // 0..31 within the current cycle
  bool env_attack_ = false;
  bool env_holding_ = false;
  std::array<bool, 3> uses_env_{};
  std::array<std::uint8_t, 3> fixed_step_{};
  // For dac_index(): the fixed steps in their fields (0 where the envelope drives the channel),
  // and 1 in the lowest bit of each field the envelope drives.
  std::uint32_t fixed_index_ = 0;
  std::uint32_t envelope_spread_ = 0;
  // Kept by update_heard(): the counters run as events (bit i for counters_[i]) and the
  // channels heard with a tone of period 1.
  std::uint32_t events_ = 0;
  std::uint32_t flickering_ = 0;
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
  // By Ym2149::dac_index().
  float operator()(std::uint32_t index) const { return table_[index & 0x7FFF]; }
  // The same law, solved directly (the table holds it for every combination of steps).
  static double joined(const std::array<double, 3>& single_outputs);

 private:
  std::array<float, 32 * 32 * 32> table_{};
};

}  // namespace player
