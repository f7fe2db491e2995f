// The logo's ripple: 826 big-endian offsets around the rest value 60, a wave packet of about
// 79 entries a period that swells to full swing (0..118) in the middle and fades out again.
#include "asset_file.h"
#include "det_math.h"

#include <cmath>

namespace {

constexpr int entries = 826;
constexpr int rest = 60;
constexpr int quiet_before = 76;  // entries 0..76 stay at rest (77 too, by rounding)
constexpr int quiet_from = 665;   // entries 665.. are at rest again
constexpr double period = 79.0;
constexpr int crest = 330;      // a full-swing crest; the trough falls 39.5 entries later
constexpr double swing = 63.0;  // a little over full swing, so the middle crests clip at 0 and 118

int wave_value(int j) {
  if (j <= quiet_before || j >= quiet_from) return rest;
  const double t = static_cast<double>(j - quiet_before) / (quiet_from - quiet_before);
  // Envelope sin^0.75: rises fast enough that the first moving entry (78) is already 61.
  const double s = det_sin(det_pi * t);
  const double envelope = swing * std::sqrt(s) * std::sqrt(std::sqrt(s));
  const double wave = det_cos(2.0 * det_pi * (j - crest) / period);
  return clamp_int(static_cast<int>(std::floor(rest + envelope * wave + 0.5)), 0, 118);
}

}  // namespace

void add_wave_table(AssetFiles& out) {
  AssetFile file{"logo_wave_table.bin", {}};
  for (int j = 0; j < entries; ++j) {
    const auto v = static_cast<std::uint16_t>(wave_value(j));
    file.bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    file.bytes.push_back(static_cast<std::uint8_t>(v & 0xff));
  }
  out.push_back(std::move(file));
}
