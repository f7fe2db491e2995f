// The LMC1992's bass and treble controls: a low and a high shelving filter on each side of the
// output, up to 12 dB of boost or cut. Our choice of corners (100 Hz, 10 kHz, as the chip's
// data gives its tone frequencies) and of filter shape: no measurement of the chip was at hand.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace player {

class ToneControl {
 public:
  // Gains in dB; 0 and 0 leave the signal untouched, bit for bit.
  void set(int bass_db, int treble_db, std::uint32_t sample_rate);
  void reset() { state_ = {}; }
  bool flat() const { return flat_; }
  // Filters one sample of side 0 (left) or 1 (right).
  double process(int side, double x) {
    double y = x;
    for (size_t f = 0; f < 2; ++f) y = biquads_[f].run(state_[size_t(side)][f], y);
    return y;
  }
  // The same to within rounding, passing a control set to 0 dB straight through (its filter
  // gives back its input then, but for rounding).
  double process_fast(int side, double x) {
    double y = x;
    for (size_t f = 0; f < 2; ++f) {
      State& s = state_[size_t(side)][f];
      if (!unity_[f]) {
        y = biquads_[f].run(s, y);
        continue;
      }
      s.x2 = s.y2 = s.x1;
      s.x1 = s.y1 = y;
    }
    return y;
  }

 private:
  struct State {
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  };
  struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double run(State& s, double x) const {
      const double y = b0 * x + b1 * s.x1 + b2 * s.x2 - a1 * s.y1 - a2 * s.y2;
      s.x2 = s.x1;
      s.x1 = x;
      s.y2 = s.y1;
      s.y1 = y;
      return y;
    }
  };
  static Biquad shelf(bool high, double gain_db, double corner_hz, std::uint32_t sample_rate);

  bool flat_ = true;
  std::array<Biquad, 2> biquads_{};        // bass, treble
  std::array<bool, 2> unity_{true, true};  // set to 0 dB
  std::array<std::array<State, 2>, 2> state_{};
};

}  // namespace player
