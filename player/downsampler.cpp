#include "downsampler.h"

#include <cmath>
#include <numbers>

namespace player {

namespace {

// Changes in a window above which summing the whole window is the cheaper way.
constexpr uint64_t kDenseChanges = 24;

}  // namespace

Downsampler::Downsampler(uint64_t in_hz_num, uint64_t in_hz_den, uint32_t out_hz, double cutoff_hz)
    : step_(in_hz_num),
      den_(in_hz_den * out_hz),
      kernel_(size_t(kPhases) * 2 * kHalfTaps),
      partial_sums_(size_t(kPhases) * (2 * kHalfTaps + 1)) {
  const double in_hz = double(in_hz_num) / double(in_hz_den);
  const double fc = cutoff_hz / in_hz;  // cycles per input step
  constexpr double pi = std::numbers::pi;
  for (int p = 0; p < kPhases; ++p) {
    float* row = &kernel_[size_t(p) * 2 * kHalfTaps];
    double sum = 0;
    std::array<double, 2 * kHalfTaps> taps{};
    for (int m = 0; m < 2 * kHalfTaps; ++m) {
      // Distance from the output instant back to input kHalfTaps - 1 - m steps after it.
      const double tau = double(p) / kPhases + kHalfTaps - 1 - m;
      const double x = tau / kHalfTaps;  // -1..1 over the window
      const double window = std::abs(x) >= 1 ? 0 : 0.42 + 0.5 * std::cos(pi * x) + 0.08 * std::cos(2 * pi * x);
      const double sinc = tau == 0 ? 2 * fc : std::sin(2 * pi * fc * tau) / (pi * tau);
      taps[size_t(m)] = sinc * window;
      sum += taps[size_t(m)];
    }
    for (int m = 0; m < 2 * kHalfTaps; ++m) row[m] = float(taps[size_t(m)] / sum);
    float* sums = &partial_sums_[size_t(p) * (2 * kHalfTaps + 1)];
    double before = 0;
    for (int m = 0; m <= 2 * kHalfTaps; ++m) {
      sums[m] = float(before);
      if (m < 2 * kHalfTaps) before += double(row[m]);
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
  whole_ = kHalfTaps;  // the first output needs a full window of history
  frac_ = 0;
  next_needed_ = whole_ + kHalfTaps + 1;
}

// Taps run from input whole_ + 1 - kHalfTaps (oldest) to whole_ + kHalfTaps (newest). Eight
// partial sums in a fixed order: independent lanes the compiler may run side by side, with the
// same result on every machine.
float Downsampler::evaluate(const History& history) const {
  const float* row = &kernel_[size_t(frac_ * kPhases / den_) * 2 * kHalfTaps];
  const float* x = &history[size_t((whole_ + 1 - kHalfTaps) & kHistoryMask)];
  std::array<float, 8> acc{};
  for (int m = 0; m < 2 * kHalfTaps; m += 8)
    for (int i = 0; i < 8; ++i) acc[size_t(i)] += row[m + i] * x[m + i];
  return ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7]));
}

// The window's inputs are the level now less every change after them: each change counts with
// the share of the taps that lie before it.
void Downsampler::take_due(float& left, float& right) {
  const uint64_t first = whole_ + 1 - kHalfTaps;  // the window's oldest input
  while (change_begin_ != change_end_ && changes_[size_t(change_begin_ & kChangeMask)].step <= first) ++change_begin_;
  const bool equal = sides_equal();
  if (change_end_ - change_begin_ > kDenseChanges || written_ <= whole_window_until_) {
    left = evaluate(history_[0]);
    right = equal ? left : evaluate(history_[1]);
  } else {
    const float* sums = &partial_sums_[size_t(frac_ * kPhases / den_) * (2 * kHalfTaps + 1)];
    float l = 0, r = 0;
    for (uint64_t i = change_begin_; i != change_end_; ++i) {
      const Change& c = changes_[size_t(i & kChangeMask)];
      l += c.delta[0] * sums[c.step - first];
    }
    if (!equal) {
      for (uint64_t i = change_begin_; i != change_end_; ++i) {
        const Change& c = changes_[size_t(i & kChangeMask)];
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
  next_needed_ = whole_ + kHalfTaps + 1;
}

}  // namespace player
