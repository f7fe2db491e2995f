#include "downsampler.h"

#include <cmath>
#include <numbers>

namespace player {

namespace {

// Changes in a window above which summing the whole window is the cheaper way.
constexpr std::uint64_t dense_changes = 24;

}  // namespace

Downsampler::Downsampler(std::uint64_t in_hz_num, std::uint64_t in_hz_den, std::uint32_t out_hz, double cutoff_hz)
    : step_(in_hz_num), den_(in_hz_den * out_hz) {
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
    float* sums = &partial_sums_[size_t(p) * (2 * half_taps + 1)];
    double before = 0;
    for (int m = 0; m <= 2 * half_taps; ++m) {
      sums[m] = float(before);
      if (m < 2 * half_taps) before += double(row[m]);
    }
  }
  reset();
}

void Downsampler::reset() {
  for (History& h : history_) h.fill(0);
  written_ = 0;
  last_apart_ = 0;
  level_ = {};
  change_begin_ = change_end_ = 0;
  whole_window_until_ = 0;
  whole_ = half_taps;  // the first output needs a full window of history
  frac_ = 0;
  next_needed_ = whole_ + half_taps + 1;
}

// Taps run from input whole_ + 1 - half_taps (oldest) to whole_ + half_taps (newest). Eight
// partial sums in a fixed order: independent lanes the compiler may run side by side, with the
// same result on every machine.
float Downsampler::evaluate(const History& history) const {
  const float* row = &kernel_[size_t(frac_ * phases / den_) * 2 * half_taps];
  const float* x = &history[size_t((whole_ + 1 - half_taps) & history_mask)];
  std::array<float, 8> acc{};
  for (int m = 0; m < 2 * half_taps; m += 8)
    for (int i = 0; i < 8; ++i) acc[size_t(i)] += row[m + i] * x[m + i];
  return ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7]));
}

// The window's inputs are the level now less every change after them: each change counts with
// the share of the taps that lie before it.
void Downsampler::take_due(float& left, float& right) {
  const std::uint64_t first = whole_ + 1 - half_taps;  // the window's oldest input
  while (change_begin_ != change_end_ && changes_[size_t(change_begin_ & change_mask)].step <= first) ++change_begin_;
  const bool equal = sides_equal();
  if (change_end_ - change_begin_ > dense_changes || written_ <= whole_window_until_) {
    left = evaluate(history_[0]);
    right = equal ? left : evaluate(history_[1]);
  } else {
    const float* sums = &partial_sums_[size_t(frac_ * phases / den_) * (2 * half_taps + 1)];
    float l = 0, r = 0;
    for (std::uint64_t i = change_begin_; i != change_end_; ++i) {
      const Change& c = changes_[size_t(i & change_mask)];
      l += c.delta[0] * sums[c.step - first];
    }
    if (!equal) {
      for (std::uint64_t i = change_begin_; i != change_end_; ++i) {
        const Change& c = changes_[size_t(i & change_mask)];
        r += c.delta[1] * sums[c.step - first];
      }
    }
    left = level_[0] - l;
    right = equal ? left : level_[1] - r;
  }
  advance();
}

void Downsampler::advance() {
  frac_ += step_;
  whole_ += frac_ / den_;
  frac_ %= den_;
  next_needed_ = whole_ + half_taps + 1;
}

}  // namespace player
