#include "downsampler.h"

#include <cmath>
#include <numbers>

namespace player {

Downsampler::Downsampler(std::uint64_t in_hz_num, std::uint64_t in_hz_den, std::uint32_t out_hz, double cutoff_hz) {
  set_rates(in_hz_num, in_hz_den, out_hz, cutoff_hz);
}

void Downsampler::set_rates(std::uint64_t in_hz_num, std::uint64_t in_hz_den, std::uint32_t out_hz, double cutoff_hz) {
  step_ = in_hz_num;
  den_ = in_hz_den * out_hz;
  step_whole_ = step_ / den_;
  step_rest_ = step_ % den_;
  phase_factor_ = den_ < exact_reciprocal_limit ? std::uint64_t(~std::uint64_t(0) / den_ + 1) : 0;
  const double in_hz = double(in_hz_num) / double(in_hz_den);
  const double fc = cutoff_hz / in_hz;  // cycles per input step
  constexpr double pi = std::numbers::pi;
  for (int p = 0; p < phases; ++p) {
    float* row = &kernel_[size_t(p) * 2 * half_taps];
    double sum = 0;
    std::array<double, 2 * half_taps> taps{};
    for (int m = 0; m < 2 * half_taps; ++m) {
      // Distance from the output instant back to input half_taps - 1 - m steps after it.
      const double tau = double(p) / phases + half_taps - 1 - m;
      const double x = tau / half_taps;  // -1..1 over the window
      const double window = std::abs(x) >= 1 ? 0 : 0.42 + 0.5 * std::cos(pi * x) + 0.08 * std::cos(2 * pi * x);
      const double sinc = tau == 0 ? 2 * fc : std::sin(2 * pi * fc * tau) / (pi * tau);
      taps[size_t(m)] = sinc * window;
      sum += taps[size_t(m)];
    }
    for (int m = 0; m < 2 * half_taps; ++m) row[m] = float(taps[size_t(m)] / sum);
    TapSums* sums = &sums_[size_t(p) * sums_per_row];
    double before = 0, alternating = 0;
    for (int m = 0; m <= 2 * half_taps; ++m) {
      sums[m] = {float(before), float(alternating)};
      if (m == 2 * half_taps) {
        alternating_sums_[size_t(p)] = float(alternating);
        break;
      }
      before += double(row[m]);
      alternating += m & 1 ? -double(row[m]) : double(row[m]);
    }
  }
  reset();
}

void Downsampler::reset() {
  for (History& h : history_) h.fill(0);
  written_ = 0;
  last_apart_ = 0;
  level_ = turn_ = {};
  change_begin_ = change_end_ = 0;
  whole_ = half_taps;  // the first output needs a full window of history
  frac_ = 0;
  next_needed_ = whole_ + half_taps + 1;
}

// Taps run from input whole_ + 1 - half_taps (oldest) to whole_ + half_taps (newest). Eight
// partial sums in a fixed order: independent lanes the compiler may run side by side, with the
// same result on every machine.
float Downsampler::evaluate(const History& history) const {
  const float* row = &kernel_[size_t(phase()) * 2 * half_taps];
  const float* x = &history[size_t((whole_ + 1 - half_taps) & history_mask)];
  std::array<float, 8> acc{};
  for (int m = 0; m < 2 * half_taps; m += 8)
    for (int i = 0; i < 8; ++i) acc[size_t(i)] += row[m + i] * x[m + i];
  return ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7]));
}

// The window's inputs are the input now less every change after them: each change counts with
// the share of the taps that lie before it, its turning part with their alternating sum.
void Downsampler::take_due(float& left, float& right) {
  const std::uint64_t first = whole_ + 1 - half_taps;  // the window's oldest input
  while (change_begin_ != change_end_ && changes_[size_t(change_begin_ & change_mask)].step <= first) ++change_begin_;
  const size_t row = phase();
  const TapSums* sums = &sums_[row * sums_per_row];
  // Two sets of sums taking turns, so that one's additions need not wait for the other's.
  std::array<float, 4> a{}, b{};
  auto add = [&](std::array<float, 4>& acc, std::uint64_t i) {
    const Change& c = changes_[size_t(i & change_mask)];
    const TapSums& at = sums[c.step - first];
    acc[0] += c.delta[0] * at.plain;
    acc[1] += c.delta[1] * at.plain;
    acc[2] += c.delta[2] * at.alternating;
    acc[3] += c.delta[3] * at.alternating;
  };
  std::uint64_t i = change_begin_;
  for (; change_end_ - i >= 2; i += 2) {
    add(a, i);
    add(b, i + 1);
  }
  if (i != change_end_) add(a, i);
  std::array<float, 4> acc{};
  for (size_t k = 0; k < 4; ++k) acc[k] = a[k] + b[k];
  // The turning part is + in even steps: the window's signs start with its first step's.
  const float whole = alternating_sums_[row];
  const float sign = first & 1 ? -1.0f : 1.0f;
  left = level_[0] - acc[0] + sign * (turn_[0] * whole - acc[2]);
  right = level_[1] - acc[1] + sign * (turn_[1] * whole - acc[3]);
  advance();
}

void Downsampler::advance() {
  frac_ += step_rest_;
  whole_ += step_whole_;
  if (frac_ >= den_) {
    frac_ -= den_;
    ++whole_;
  }
  next_needed_ = whole_ + half_taps + 1;
}

}  // namespace player
