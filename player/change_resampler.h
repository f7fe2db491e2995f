// The rate conversion of Downsampler for a signal told by its changes: between two changes the
// input holds a level plus, for a tone of period 1, a part that turns round in every input step.
// Each change adds its step, shaped by the filter, to the outputs whose windows it falls in (at
// most a few dozen): the step response is tabulated at `positions` places per output spacing and
// read between them linearly. Work goes with the changes, not with the input steps or the
// outputs. It agrees with the exact way to within the step response's placement (well below
// 1/256 of an input step) and leaves out the turning part's whole-window sum, which the kernel
// holds to about -100 dB.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "downsampler.h"

namespace player {

class ChangeResampler {
 public:
  using Frame = std::array<float, 2>;  // left, right
  static constexpr int positions = 128;
  // Outputs one change reaches, at most: the window spans 2 * half_taps input steps, and the
  // output spacing is above 2.5 of them at the highest output rate. A multiple of 4 (see span_).
  static constexpr size_t max_reach = 56;

  ChangeResampler(std::uint64_t in_hz_num, std::uint64_t in_hz_den, std::uint32_t out_hz, double cutoff_hz);
  // The same as constructing afresh, in place.
  void set_rates(std::uint64_t in_hz_num, std::uint64_t in_hz_den, std::uint32_t out_hz, double cutoff_hz);
  void reset();

  // From input step `at` on, side s is level[s] + turn[s] in even steps and level[s] - turn[s]
  // in odd ones: a change (not same() as now). Steps come in order, and the outputs complete
  // before `at` must have been taken.
  void change(std::uint64_t at, const Frame& level, const Frame& turn);
  // True when the input is this already.
  bool same(const Frame& level, const Frame& turn) const { return level == level_ && turn == turn_; }
  // Hands sink(left, right) every output frame whose window's input steps all come before
  // `end`, in order.
  template <class Sink>
  void take_complete(std::uint64_t end, Sink&& sink) {
    if (clock_.whole + half_taps + 1 > end) return;
    // In locals, so that the sink's stores leave them in registers.
    OutputClock clock = clock_;
    size_t head = head_;
    do {
      sink(level_[0] + pending_[0][head], level_[1] + pending_[1][head]);
      pending_[0][head] = pending_[1][head] = 0;
      clock.advance();
      if (++head == compact_at) {
        head_ = head;
        compact();
        head = 0;
      }
    } while (clock.whole + half_taps + 1 <= end);
    clock_ = clock;
    head_ = head;
  }

 private:
  static constexpr int half_taps = resampler_half_taps;
  static constexpr size_t compact_at = 1024;
  using Row = std::array<float, max_reach>;

  void compact();

  OutputClock clock_;          // the output at head_
  double position_scale_ = 0;  // table positions per 1/den of an input step
  size_t reach_ = 0;
  size_t span_ = 0;  // reach_ rounded up to a whole number of 4-wide vectors
  // Per position of a change before the first output it reaches (0 .. positions, the last the
  // first of the next output) and per output from there: the share of the window before the
  // change, which still sees the old level, and the window's alternating sum from the change on.
  std::array<Row, positions + 1> before_{};
  std::array<Row, positions + 1> turning_{};
  Frame level_{};
  Frame turn_{};
  // What the changes so far add to the outputs not yet taken, from head_ on.
  std::array<std::array<float, compact_at + max_reach>, 2> pending_{};
  size_t head_ = 0;
};

}  // namespace player
