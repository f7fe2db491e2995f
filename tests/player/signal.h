// Measurements on rendered sound, as a person would take them from a recording.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

namespace player_test {

struct Measure {
  double frequency = 0;  // Hz, from rising crossings of the mean (with hysteresis)
  double rms = 0;        // around the mean
  int min = 0;
  int max = 0;
};

inline Measure measure(std::span<const std::int16_t> x, double rate = 44100) {
  Measure m;
  if (x.empty()) return m;
  double mean = 0;
  for (std::int16_t v : x) mean += v;
  mean /= double(x.size());
  m.min = *std::min_element(x.begin(), x.end());
  m.max = *std::max_element(x.begin(), x.end());
  double sq = 0;
  for (std::int16_t v : x) sq += (v - mean) * (v - mean);
  m.rms = std::sqrt(sq / double(x.size()));
  const double hysteresis = (m.max - m.min) * 0.1;
  bool high = x[0] > mean;
  std::vector<size_t> rising;
  for (size_t i = 0; i < x.size(); ++i) {
    if (!high && x[i] > mean + hysteresis) {
      high = true;
      rising.push_back(i);
    } else if (high && x[i] < mean - hysteresis) {
      high = false;
    }
  }
  if (rising.size() > 1) m.frequency = double(rising.size() - 1) * rate / double(rising.back() - rising.front());
  return m;
}

inline bool all_zero(std::span<const std::int16_t> x) {
  return std::all_of(x.begin(), x.end(), [](std::int16_t v) { return v == 0; });
}

}  // namespace player_test
