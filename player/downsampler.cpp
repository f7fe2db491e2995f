#include "downsampler.h"

#include <cmath>
#include <numbers>

namespace player {

void resampler_kernel_row(int phase, double fc, std::span<float, 2 * resampler_half_taps> row) {
  constexpr double pi = std::numbers::pi;
  constexpr int half = resampler_half_taps;
  std::array<double, 2 * half> taps{};
  double sum = 0;
  for (int m = 0; m < 2 * half; ++m) {
    // Distance from the output instant back to input half - 1 - m steps after it.
    const double tau = double(phase) / resampler_phases + half - 1 - m;
    const double x = tau / half;  // -1..1 over the window
    const double window = std::abs(x) >= 1 ? 0 : 0.42 + 0.5 * std::cos(pi * x) + 0.08 * std::cos(2 * pi * x);
    const double sinc = tau == 0 ? 2 * fc : std::sin(2 * pi * fc * tau) / (pi * tau);
    taps[size_t(m)] = sinc * window;
    sum += taps[size_t(m)];
  }
  for (size_t m = 0; m < taps.size(); ++m) row[m] = float(taps[m] / sum);
}

void OutputClock::set_rates(std::uint64_t in_hz_num, std::uint64_t in_hz_den, std::uint32_t out_hz) {
  step = in_hz_num;
  den = in_hz_den * out_hz;
  step_whole = step / den;
  step_rest = step % den;
  phase_factor = den < exact_reciprocal_limit ? std::uint64_t(~std::uint64_t(0) / den + 1) : 0;
  reset();
}

Downsampler::Downsampler(std::uint64_t in_hz_num, std::uint64_t in_hz_den, std::uint32_t out_hz, double cutoff_hz) {
  set_rates(in_hz_num, in_hz_den, out_hz, cutoff_hz);
}

void Downsampler::set_rates(std::uint64_t in_hz_num, std::uint64_t in_hz_den, std::uint32_t out_hz, double cutoff_hz) {
  clock_.set_rates(in_hz_num, in_hz_den, out_hz);
  const double fc = cutoff_hz / (double(in_hz_num) / double(in_hz_den));  // cycles per input step
  for (int p = 0; p < phases; ++p)
    resampler_kernel_row(p, fc, std::span<float, 2 * half_taps>(&kernel_[size_t(p) * 2 * half_taps], 2 * half_taps));
  reset();
}

void Downsampler::reset() {
  for (History& h : history_) h.fill(0);
  written_ = 0;
  last_apart_ = 0;
  clock_.reset();
}

// Taps run from input whole + 1 - half_taps (oldest) to whole + half_taps (newest). Eight
// partial sums in a fixed order: independent lanes the compiler may run side by side, with the
// same result on every machine.
float Downsampler::evaluate(const History& history) const {
  const float* row = &kernel_[clock_.phase() * 2 * half_taps];
  const float* x = &history[size_t((clock_.whole + 1 - half_taps) & history_mask)];
  std::array<float, 8> acc{};
  for (int m = 0; m < 2 * half_taps; m += 8)
    for (int i = 0; i < 8; ++i) acc[size_t(i)] += row[m + i] * x[m + i];
  return ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7]));
}

}  // namespace player
