// Sine and cosine from basic arithmetic only, so that every machine and every optimisation level
// computes the same bits (library transcendentals may differ in their last bit).
#pragma once

#include <cmath>

inline constexpr double det_pi = 3.14159265358979323846;

inline double det_sin(double x) {
  constexpr double two_pi = 2.0 * det_pi;
  double r = x - two_pi * std::floor(x / two_pi + 0.5);  // -pi..pi
  if (r > det_pi / 2) r = det_pi - r;
  if (r < -det_pi / 2) r = -det_pi - r;
  // Taylor series to the 15th power: error below 1e-11 on -pi/2..pi/2.
  const double r2 = r * r;
  double term = r, sum = r;
  for (int n = 1; n <= 7; ++n) {
    term = -term * r2 / ((2.0 * n) * (2.0 * n + 1.0));
    sum += term;
  }
  return sum;
}

inline double det_cos(double x) { return det_sin(x + det_pi / 2); }

inline int clamp_int(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Nearest integer, halves away from zero; std::lround is exact, so this is deterministic.
inline int round_int(double v) { return static_cast<int>(std::lround(v)); }
