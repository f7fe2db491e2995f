#include "change_resampler.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace player {

namespace {

// The change's share of each output's window (rows a, b) and its turning sum (rows c, d), each
// read w of the way from the first row to the second, times the step and the turning part, added
// to n outputs of each side; each output takes the step first, as when the two go apart. The
// tables and the outputs never overlap: said so, the loops need no checks for it.
template <bool Steps, bool Turns>
void add_rows(float* __restrict left, float* __restrict right, std::array<const float* __restrict, 4> rows, float w,
              const ChangeResampler::Frame& step, const ChangeResampler::Frame& turned, size_t n) {
  const auto [a, b, c, d] = rows;
  for (size_t k = 0; k < n; ++k) {
    if constexpr (Steps && Turns) {
      const float share = a[k] + w * (b[k] - a[k]);
      const float sum = c[k] + w * (d[k] - c[k]);
      left[k] = left[k] - share * step[0] + sum * turned[0];
      right[k] = right[k] - share * step[1] + sum * turned[1];
    } else if constexpr (Steps) {
      const float share = a[k] + w * (b[k] - a[k]);
      left[k] -= share * step[0];
      right[k] -= share * step[1];
    } else {
      const float sum = c[k] + w * (d[k] - c[k]);
      left[k] += sum * turned[0];
      right[k] += sum * turned[1];
    }
  }
}

}  // namespace

ChangeResampler::ChangeResampler(std::uint64_t in_hz_num, std::uint64_t in_hz_den, std::uint32_t out_hz,
                                 double cutoff_hz) {
  set_rates(in_hz_num, in_hz_den, out_hz, cutoff_hz);
}

// Each table entry is the exact way's own value for that distance between the change and the
// output instant (its kernel row for the instant's phase), so the two differ only in where
// between the rows an instant falls.
//
// Worked through at the rates the sound output asks for: input steps of 32 CPU cycles
// (in_hz_num = 8'021'247, in_hz_den = 32: 250'663.97 Hz, the sound chip's 2 MHz clock divided
// by 8) to out_hz = 44'100, cut off at 19 kHz.
//   The output clock counts in 1/den of an input step, den = 32 * 44'100 = 1'411'200. Outputs
//   are step = 8'021'247 of those apart: 5 whole input steps (step_whole) and 965'247 / den
//   (step_rest), a spacing of 5.684 input steps.
//   position_scale_ = 128 / 8'021'247: one output spacing covers the table's 128 positions.
//   reach_ = int((2 * 64 - 1) / 5.684) + 2 = 22 + 2 = 24 outputs, span_ = 24 (six vectors).
//   fc = 19'000 / 250'663.97 = 0.0758 cycles per input step.
//   Entry i = 64 (the change half a spacing before the first output it reaches), j = 10 (the
//   eleventh output from there): tau = -64 + 0.5 * 5.684 + 10 * 5.684 = -4.318, so whole = -5,
//   kernel row int(0.682 * 256) = 174, and the change falls on tap 63 - (-5) = 68: before_ is
//   that row's sum over taps 0..67, turning_ its alternating sum from tap 68 on.
//   Entry i = 0, j = 0: tau = -64, tap 127, the window's last; entry i = 128, j = 23:
//   tau = 72.4, past the window (tap 0), both 0.
void ChangeResampler::set_rates(std::uint64_t in_hz_num, std::uint64_t in_hz_den, std::uint32_t out_hz,
                                double cutoff_hz) {
  clock_.set_rates(in_hz_num, in_hz_den, out_hz);
  const double spacing = double(clock_.step) / double(clock_.den);  // input steps per output
  position_scale_ = positions / double(clock_.step);
  reach_ = std::min(max_reach, size_t((2 * half_taps - 1) / spacing) + 2);
  span_ = (reach_ + 3) / 4 * 4;
  const double fc = cutoff_hz / (double(in_hz_num) / double(in_hz_den));

  // Which kernel row and tap each entry needs, sorted by row so that each row is made once.
  constexpr size_t entries = (positions + 1) * max_reach;
  std::array<std::uint16_t, entries> row_of{};
  std::array<std::uint8_t, entries> tap_of{};  // the change's tap: 1..2 * half_taps - 1, 0: past the window
  std::array<std::uint32_t, resampler_phases + 1> first{};
  for (size_t i = 0; i <= positions; ++i) {
    for (size_t j = 0; j < reach_; ++j) {
      // Output instant less the change, in input steps: from -half_taps; the change lies in the
      // window while this is below half_taps - 1.
      const double tau = -half_taps + double(i) / positions * spacing + double(j) * spacing;
      const double whole = std::floor(tau);
      const size_t e = i * max_reach + j;
      row_of[e] = std::uint16_t(std::min(resampler_phases - 1, int((tau - whole) * resampler_phases)));
      tap_of[e] = tau < half_taps - 1 ? std::uint8_t(half_taps - 1 - int(whole)) : 0;
      ++first[row_of[e] + 1];
    }
    std::fill(before_[i].begin(), before_[i].end(), 0.0f);
    std::fill(turning_[i].begin(), turning_[i].end(), 0.0f);
  }
  for (size_t p = 0; p < resampler_phases; ++p) first[p + 1] += first[p];
  std::array<std::uint16_t, entries> order{};
  std::array<std::uint32_t, resampler_phases + 1> fill = first;
  for (size_t i = 0; i <= positions; ++i)
    for (size_t j = 0; j < reach_; ++j) order[fill[row_of[i * max_reach + j]]++] = std::uint16_t(i * max_reach + j);

  std::array<float, 2 * half_taps> row{};
  std::array<double, 2 * half_taps + 1> plain{}, alternating{};  // sums of the taps before each
  for (int p = 0; p < resampler_phases; ++p) {
    if (first[size_t(p)] == first[size_t(p) + 1]) continue;
    resampler_kernel_row(p, fc, row);
    for (size_t m = 0; m < row.size(); ++m) {
      plain[m + 1] = plain[m] + double(row[m]);
      alternating[m + 1] = alternating[m] + (m & 1 ? -double(row[m]) : double(row[m]));
    }
    for (std::uint32_t k = first[size_t(p)]; k < first[size_t(p) + 1]; ++k) {
      const size_t e = order[k], tap = tap_of[e];
      if (tap == 0) continue;
      const double from_change = (alternating[2 * half_taps] - alternating[tap]) * (tap & 1 ? -1.0 : 1.0);
      before_[e / max_reach][e % max_reach] = float(plain[tap]);
      turning_[e / max_reach][e % max_reach] = float(from_change);
    }
  }
  reset();
}

void ChangeResampler::reset() {
  clock_.reset();
  level_ = turn_ = {};
  for (auto& p : pending_) p.fill(0);
  head_ = 0;
}

void ChangeResampler::change(std::uint64_t at, const Frame& level, const Frame& turn) {
  // Where the change lies before the first output it reaches, in 1/den of an input step: that
  // output's instant is at most half_taps steps before it. The very first outputs may start
  // later than that; they then read the table further on.
  std::uint64_t from_first = (clock_.whole + half_taps - at) * clock_.den + clock_.frac;
  size_t skip = 0;
  if (from_first >= clock_.step) {
    skip = size_t(from_first / clock_.step);
    if (skip >= span_) skip = span_;
    from_first %= clock_.step;
  }
  // Below one output spacing now: signed conversions, which need no fix-ups for the top bit.
  const double place = double(std::int64_t(from_first)) * position_scale_;
  const int i = std::min(int(place), positions - 1);
  const float w = float(place - double(i));
  // Up to the padded reach, whose extra entries are 0, so the vector loops end without a rest.
  const size_t n = span_ - skip;
  float* left = &pending_[0][head_];
  float* right = &pending_[1][head_];
  const Frame step = {level[0] - level_[0], level[1] - level_[1]};
  // The turning part is + in even steps.
  const float sign = at & 1 ? -1.0f : 1.0f;
  const Frame turned = {sign * (turn[0] - turn_[0]), sign * (turn[1] - turn_[1])};
  const bool steps = step[0] != 0 || step[1] != 0, turns = turned[0] != 0 || turned[1] != 0;
  const float* a = before_[size_t(i)].data() + skip;
  const float* b = before_[size_t(i) + 1].data() + skip;
  const float* c = turning_[size_t(i)].data() + skip;
  const float* d = turning_[size_t(i) + 1].data() + skip;
  if (steps && turns) {
    add_rows<true, true>(left, right, {a, b, c, d}, w, step, turned, n);
  } else if (steps) {
    add_rows<true, false>(left, right, {a, b, c, d}, w, step, turned, n);
  } else if (turns) {
    add_rows<false, true>(left, right, {a, b, c, d}, w, step, turned, n);
  }
  level_ = level;
  turn_ = turn;
}

// The outputs not yet taken move back to the start; what lies after them is 0.
void ChangeResampler::compact() {
  for (auto& p : pending_) {
    std::copy(p.begin() + compact_at, p.end(), p.begin());
    std::fill(p.begin() + compact_at, p.end(), 0.0f);
  }
  head_ = 0;
}

}  // namespace player
