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
  using Frame = std::array<double, 2>;  // left, right
  // Filters one frame.
  void process(Frame& v) {
    for (size_t f = 0; f < 2; ++f)
      for (size_t side = 0; side < 2; ++side) v[side] = biquads_[f].run(state_[f], side, v[side]);
  }
  // The same to within rounding, passing a control set to 0 dB straight through (its filter
  // gives back its input then, but for rounding), both sides at once.
  void process_fast(Frame& v) {
    for (size_t f = 0; f < 2; ++f) {
      State& s = state_[f];
      if (unity_[f]) {
        s.x2 = s.y2 = s.x1;
        s.x1 = s.y1 = v;
        continue;
      }
      const Biquad& q = biquads_[f];
      Frame y{};
      for (size_t side = 0; side < 2; ++side) y[side] = q.next(s, side, v[side]);
      s.x2 = s.x1;
      s.x1 = v;
      s.y2 = s.y1;
      s.y1 = y;
      v = y;
    }
  }

 private:
  // Each side's last two inputs and outputs, the sides side by side.
  struct State {
    Frame x1{}, x2{}, y1{}, y2{};
  };
  struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    // The output for input x on one side after the inputs and outputs in s: the one difference
    // equation of both ways, so that they round alike.
    double next(const State& s, size_t side, double x) const {
      return b0 * x + b1 * s.x1[side] + b2 * s.x2[side] - a1 * s.y1[side] - a2 * s.y2[side];
    }
    double run(State& s, size_t side, double x) const {
      const double y = next(s, side, x);
      s.x2[side] = s.x1[side];
      s.x1[side] = x;
      s.y2[side] = s.y1[side];
      s.y1[side] = y;
      return y;
    }
  };
  static Biquad shelf(bool high, double gain_db, double corner_hz, std::uint32_t sample_rate);

  bool flat_ = true;
  std::array<Biquad, 2> biquads_{};        // bass, treble
  std::array<bool, 2> unity_{true, true};  // set to 0 dB
  std::array<State, 2> state_{};           // bass, treble
};

}  // namespace player
