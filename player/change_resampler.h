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
#include <span>

#include "downsampler.h"

namespace player {

class ChangeResampler {
 public:
  using Frame = std::array<float, 2>;  // left, right
  static constexpr int positions = 128;
  // Outputs one change reaches, at most: the window spans 2 * half_taps input steps, and the
  // output spacing is above 2.5 of them at the highest output rate.
  static constexpr size_t max_reach = 56;

  ChangeResampler(std::uint64_t in_hz_num, std::uint64_t in_hz_den, std::uint32_t out_hz, double cutoff_hz);
  // The same as constructing afresh, in place.
  void set_rates(std::uint64_t in_hz_num, std::uint64_t in_hz_den, std::uint32_t out_hz, double cutoff_hz);
  void reset();

  // From input step `at` on, side s is level[s] + turn[s] in even steps and level[s] - turn[s]
  // in odd ones. Steps come in order. Outputs complete before `at` wait to be taken; when too
  // many wait, sink takes them first (see take_complete()).
  template <class Sink>
  void set(std::uint64_t at, const Frame& level, const Frame& turn, Sink&& sink) {
    if (level == level_ && turn == turn_) return;
    complete_to(at, sink);
    add_change(at, level, turn);
  }
  // Counts the outputs whose window's input steps all come before `end` as complete.
  template <class Sink>
  void complete_to(std::uint64_t end, Sink&& sink) {
    while (clock_.whole + half_taps + 1 <= end) {
      clock_.advance();
      if (++complete_ == max_waiting) take_complete(sink);
    }
  }
  // Outputs complete and not yet taken.
  size_t waiting() const { return complete_; }
  // Hands every complete output frame to sink, in order, in runs on one level (see emit()).
  template <class Sink>
  void take_complete(Sink&& sink) {
    size_t from = 0;
    for (size_t m = 0; m < markers_; ++m) {
      emit(from, marker_at_[m], sink);
      from = marker_at_[m];
      emit_level_ = marker_level_[m];
    }
    emit(from, complete_, sink);
    markers_ = 0;
    shift_waiting();
  }

 private:
  static constexpr int half_taps = resampler_half_taps;
  using Row = std::array<float, max_reach>;

  // Outputs that may wait to be taken: a buffer's worth, so they go on in long runs.
  static constexpr size_t max_waiting = 1024;

  void add_change(std::uint64_t at, const Frame& level, const Frame& turn);
  // The waiting outputs from..to - 1, all on the level emit_level_, as
  // sink(level, left, right): output j is level[s] plus the side's entry j.
  template <class Sink>
  void emit(size_t from, size_t to, Sink& sink) {
    if (from == to) return;
    sink(emit_level_, std::span<const float>(pending_[0]).subspan(from, to - from),
         std::span<const float>(pending_[1]).subspan(from, to - from));
  }
  // What the changes add to the outputs after the taken ones moves to the start.
  void shift_waiting();

  OutputClock clock_;  // the first output not complete
  double position_scale_ = 0;  // table positions per 1/den of an input step
  size_t reach_ = 0;
  // Per position of a change before the first output it reaches (0 .. positions, the last the
  // first of the next output) and per output from there: the share of the window before the
  // change, which still sees the old level, and the window's alternating sum from the change on.
  std::array<Row, positions + 1> before_{};
  std::array<Row, positions + 1> turning_{};
  Frame level_{};  // the level and turn of the latest change
  Frame turn_{};
  // Each output is its level plus what the changes whose windows it reaches add. Its level is
  // the latest change's before it was complete: from the waiting output marker_at_[m] on,
  // marker_level_[m]; before the first marker, emit_level_.
  Frame emit_level_{};
  std::array<std::uint32_t, max_waiting + 1> marker_at_{};
  std::array<Frame, max_waiting + 1> marker_level_{};
  size_t markers_ = 0;
  // What the changes so far add to the outputs not yet taken, the oldest waiting one first.
  std::array<std::array<float, max_waiting + max_reach>, 2> pending_{};
  size_t complete_ = 0;  // waiting outputs; pending_[complete_] is clock_'s output
};

}  // namespace player
