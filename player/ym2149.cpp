#include "ym2149.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace player {

namespace {

constexpr int mixer_reg = 7;
constexpr std::uint8_t envelope_mode = 0x10;  // level registers: the envelope drives the channel
// Envelope shape bits.
constexpr std::uint8_t hold = 1;
constexpr std::uint8_t alternate = 2;
constexpr std::uint8_t attack = 4;
constexpr std::uint8_t env_continue = 8;

// How strongly the joined outputs load each other (see YmMix): chosen so that two channels at
// level 15 give 1.5 times one.
constexpr double mix_stiffness = 14.0;

}  // namespace

double ym_dac_level(int step) {
  if (step <= 0) return 0;
  if (step > 31) step = 31;
  if (step & 1) return ym_measured_levels[size_t(step >> 1)];
  const double below = ym_measured_levels[size_t((step >> 1) - 1)];
  const double above = ym_measured_levels[size_t(step >> 1)];
  return below > 0 ? std::sqrt(below * above) : above / 2;
}

void Ym2149::reset() {
  regs_.fill(0);
  for (Counter& c : counters_) {
    c.period = 1;
    c.restart(now_);
  }
  tone_bits_ = 0;
  noise_bits_ = 0;
  lfsr_ = 1;
  noise_shifts_ = 0;
  for (int r = 0; r < 16; ++r) write(r, 0);
}

// A write needs the counters it changes brought up to date, and those that it lets be heard; the
// others may go on lagging (a tune playing samples through a level writes tens of thousands of
// times a second, changing what is heard seldom).
void Ym2149::write(int reg, std::uint8_t value) {
  if (reg < 0 || reg > 15) return;
  const std::uint32_t heard = events_ | flickering_;
  value = kept_bits(reg, value);
  regs_[size_t(reg)] = value;
  switch (reg) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5: {
      const size_t c = size_t(reg >> 1);
      catch_up_counter(c);
      const std::uint32_t period = std::uint32_t(regs_[c * 2] | (regs_[c * 2 + 1] << 8));
      counters_[c].set_period(period ? period : 1, now_);
      break;
    }
    case 6:
      catch_up_counter(noise);
      // The noise generator shifts at half the tone counters' rate for the same period.
      counters_[noise].set_period(2 * (value ? value : 1u), now_);
      break;
    case mixer_reg:
      tone_off_ = value & 7;
      noise_off_ = (value >> 3) & 7;
      break;
    case 8:
    case 9:
    case 10: {
      const size_t c = size_t(reg - 8);
      const bool had_level = uses_env_[c] || fixed_step_[c] > 1, had_env = uses_env_[c];
      uses_env_[c] = value & envelope_mode;
      fixed_step_[c] = std::uint8_t((value & 15) * 2 + 1);
      const int shift = 10 - 5 * int(c);
      fixed_index_ &= ~(0x1Fu << shift);
      envelope_spread_ &= ~(1u << shift);
      if (uses_env_[c]) {
        envelope_spread_ |= 1u << shift;
      } else {
        fixed_index_ |= std::uint32_t(fixed_step_[c]) << shift;
      }
      // A new level of a channel that stays heard, the common write of a tune playing samples,
      // leaves what is heard as it was.
      if (uses_env_[c] == had_env && (uses_env_[c] || fixed_step_[c] > 1) == had_level) return;
      break;
    }
    case 11:
    case 12: {
      catch_up_counter(envelope);
      const std::uint32_t period = std::uint32_t(regs_[11] | (regs_[12] << 8));
      counters_[envelope].set_period(period ? period : 1, now_);
      break;
    }
    case envelope_shape_register:
      ++envelope_writes_;
      counters_[envelope].restart(now_);
      env_pos_ = 0;
      env_attack_ = value & attack;
      env_holding_ = false;
      break;
    default: return;  // the I/O ports: nothing heard
  }
  update_heard();
  for (std::uint32_t now_heard = (events_ | flickering_) & ~heard; now_heard != 0; now_heard &= now_heard - 1)
    catch_up_counter(size_t(__builtin_ctz(now_heard)));
}

std::uint8_t Ym2149::read(int reg) const { return reg >= 0 && reg <= 15 ? regs_[size_t(reg)] : 0xFF; }

int Ym2149::meter_level(int channel) const {
  if (channel < 0 || channel > 2) return 0;
  const std::uint8_t v = regs_[size_t(8 + channel)];
  return (v & envelope_mode) ? 15 : v & 15;
}

// What can be heard changes only with a register write or an envelope coming to hold.
void Ym2149::update_heard() {
  events_ = flickering_ = 0;
  bool noise_heard = false, envelope_heard = false;
  for (size_t c = 0; c < 3; ++c) {
    const bool level = uses_env_[c] || fixed_step_[c] > 1;  // step 1 (level 0) gives nothing
    if (!level) continue;
    if (!((tone_off_ >> c) & 1)) (counters_[c].period > 1 ? events_ : flickering_) |= 1u << c;
    noise_heard = noise_heard || !((noise_off_ >> c) & 1);
    envelope_heard = envelope_heard || uses_env_[c];
  }
  if (noise_heard) events_ |= 1u << noise;
  if (envelope_heard && !env_holding_) events_ |= 1u << envelope;
}

void Ym2149::run_to(std::uint64_t t) {
  for (size_t c = 0; c < 3; ++c) {
    if (counters_[c].next == t && ((events_ >> c) & 1)) {
      counters_[c].wrap_at(t);
      tone_bits_ ^= 1u << c;
    }
  }
  if (counters_[noise].next == t && ((events_ >> noise) & 1)) {
    counters_[noise].wrap_at(t);
    shift_noise(1);
  }
  if (counters_[envelope].next == t && ((events_ >> envelope) & 1)) {
    counters_[envelope].wrap_at(t);
    advance_envelope();
    if (env_holding_) update_heard();
  }
  now_ = t + 1;
  // A tone of period 1 turns round in every step.
  for (std::uint32_t f = flickering_; f != 0; f &= f - 1) {
    const size_t c = size_t(__builtin_ctz(f));
    if (counters_[c].wraps_before(now_) & 1) tone_bits_ ^= 1u << c;
  }
}

// The noise register's shifts are only counted while nobody hears it (a tune playing samples
// through the levels often leaves the noise running fast), and made when it is heard again.
void Ym2149::catch_up() {
  for (size_t i = 0; i < counter_count; ++i) catch_up_counter(i);
  shift_noise(0);
  update_heard();  // stepping one by one lets an envelope come to hold unnoticed
}

void Ym2149::catch_up_counter(size_t i) {
  const std::uint64_t wraps = counters_[i].wraps_before(now_);
  if (i == noise) {
    noise_shifts_ += wraps;
    if (noise_shifts_ > 0 && ((events_ >> noise) & 1)) shift_noise(0);
  } else if (i < 3) {
    if (wraps & 1) tone_bits_ ^= 1u << i;
  } else if (wraps > 0) {
    move_envelope(wraps);
  }
}

void Ym2149::shift_noise(std::uint64_t shifts) {
  shifts += noise_shifts_;
  noise_shifts_ = 0;
  // The 17-bit register runs through every value but 0 in 131071 shifts.
  constexpr std::uint64_t sequence = 131071;
  if (shifts > sequence) shifts %= sequence;
  for (; shifts > 0; --shifts) {
    const std::uint32_t bit = (lfsr_ ^ (lfsr_ >> 3)) & 1;
    lfsr_ = (lfsr_ >> 1) | (bit << 16);
  }
  noise_bits_ = (lfsr_ & 1) ? 7u : 0u;
}

// Envelope steps in runs up to the end of the current cycle, where its shape decides.
void Ym2149::move_envelope(std::uint64_t moves) {
  while (moves > 0 && !env_holding_) {
    const std::uint64_t room = std::uint64_t(31 - env_pos_);
    if (moves <= room) {
      env_pos_ += int(moves);
      return;
    }
    env_pos_ = 31;
    moves -= room + 1;
    advance_envelope();
  }
}

// After 32 steps a shape either holds (at 0, or at the end or start of its slope) or repeats,
// turning round first when it alternates.
void Ym2149::advance_envelope() {
  if (env_holding_) return;
  if (++env_pos_ < 32) return;
  const std::uint8_t shape = regs_[envelope_shape_register];
  env_pos_ = 31;
  if (!(shape & env_continue)) {
    env_attack_ = false;  // step 0
    env_holding_ = true;
  } else if (shape & hold) {
    if (shape & alternate) env_attack_ = !env_attack_;
    env_holding_ = true;
  } else {
    if (shape & alternate) env_attack_ = !env_attack_;
    env_pos_ = 0;
  }
}

double YmMix::joined(const std::array<double, 3>& single_outputs) {
  // Each output's drive: the voltage at which it would give its own measured output alone.
  std::array<double, 3> drive{};
  for (size_t i = 0; i < 3; ++i) {
    const double v = single_outputs[i];
    drive[i] = v > 0 ? v + std::sqrt(mix_stiffness * v) : 0;
  }
  std::sort(drive.begin(), drive.end(), std::greater<>());
  // Solve sum over driving outputs of (drive - V)^2 = stiffness * V with the k highest driving.
  double sum = 0, squares = 0;
  for (size_t k = 1; k <= 3; ++k) {
    sum += drive[k - 1];
    squares += drive[k - 1] * drive[k - 1];
    if (drive[k - 1] <= 0) break;
    const double b = 2 * sum + mix_stiffness;
    const double v = (b - std::sqrt(std::max(0.0, b * b - 4 * double(k) * squares))) / (2 * double(k));
    const double next = k < 3 ? drive[k] : 0;
    if (v >= next) return v;
  }
  return 0;
}

YmMix::YmMix() {
  for (int a = 0; a < 32; ++a)
    for (int b = 0; b < 32; ++b)
      for (int c = 0; c < 32; ++c)
        table_[size_t(a << 10 | b << 5 | c)] = float(joined({ym_dac_level(a), ym_dac_level(b), ym_dac_level(c)}));
}

}  // namespace player
