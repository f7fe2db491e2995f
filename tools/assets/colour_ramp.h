// A colour gradient through stops, as the chrome lettering of the logo and the scroller uses.
#pragma once

#include <algorithm>
#include <iterator>
#include <span>

#include "bmp_file.h"
#include "det_math.h"

struct ColourStop {
  double at;  // 0..1, rising
  int r, g, b;
};

// The colour at t (clamped to 0..1), linear between the two stops around it.
inline Rgb colour_ramp(std::span<const ColourStop> stops, double t) {
  t = std::clamp(t, 0.0, 1.0);
  std::size_t i = 0;
  while (i + 2 < stops.size() && t > stops[i + 1].at) ++i;
  const ColourStop a = stops[i], b = stops[i + 1];
  const double f = std::clamp((t - a.at) / (b.at - a.at), 0.0, 1.0);
  auto mix = [f](int p, int q) { return static_cast<std::uint8_t>(round_int(p + (q - p) * f)); };
  return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
}
