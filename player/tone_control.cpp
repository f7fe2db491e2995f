#include "tone_control.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace player {

namespace {

constexpr double bass_hz = 100;
constexpr double treble_hz = 10'000;
// Keeps the treble corner below the output's upper limit at low output rates.
constexpr double highest_corner = 0.4;

}  // namespace

// Shelving filters of the usual audio-equaliser form with a slope of 1.
ToneControl::Biquad ToneControl::shelf(bool high, double gain_db, double corner_hz, std::uint32_t sample_rate) {
  const double a = std::pow(10.0, gain_db / 40);
  const double w = 2 * std::numbers::pi * std::min(corner_hz, highest_corner * sample_rate) / sample_rate;
  const double c = std::cos(w);
  const double k = 2 * std::sqrt(a) * std::sin(w) / std::sqrt(2.0);
  const double s = high ? -1 : 1;  // the high shelf mirrors the low one's cosine terms
  const double a0 = (a + 1) + s * (a - 1) * c + k;
  Biquad q;
  q.b0 = a * ((a + 1) - s * (a - 1) * c + k) / a0;
  q.b1 = s * 2 * a * ((a - 1) - s * (a + 1) * c) / a0;
  q.b2 = a * ((a + 1) - s * (a - 1) * c - k) / a0;
  q.a1 = -s * 2 * ((a - 1) + s * (a + 1) * c) / a0;
  q.a2 = ((a + 1) + s * (a - 1) * c - k) / a0;
  return q;
}

void ToneControl::set(int bass_db, int treble_db, std::uint32_t sample_rate) {
  const bool flat = bass_db == 0 && treble_db == 0;
  if (flat != flat_) reset();
  flat_ = flat;
  unity_ = {bass_db == 0, treble_db == 0};
  biquads_[0] = shelf(false, bass_db, bass_hz, sample_rate);
  biquads_[1] = shelf(true, treble_db, treble_hz, sample_rate);
}

}  // namespace player
