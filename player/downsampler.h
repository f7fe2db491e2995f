// Rate conversion of a stereo signal from the sound chips' step rate (the CPU clock / 32, about
// 250.7 kHz) down to the output rate: a windowed-sinc low-pass evaluated at each output instant (polyphase, 256 phases
// per input step), so tones up to the audible limit pass and the square waves' upper harmonics do not fold back as
// noise. Each output sample's taps sum to 1, so a constant input stays exact.
//
// Two ways in, not to be mixed between resets: push() takes every input step and sums the whole
// window per output; feed(), alternate() and hold() take the input as the steps where it changes.
// The change-driven input is held as a level plus a part that turns round in every step (a tone
// of period 1), each constant between changes; an output is the level now less each change in
// its window times the share of the taps before it, and the same for the turning part with the
// taps' alternating sums. For a signal that changes in few steps (a sound chip's square waves)
// that is the same filter at a fraction of the work.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace player {

class Downsampler {
 public:
  static constexpr int half_taps = 64;  // input steps on each side of an output instant
  static constexpr int phases = 256;

  // Input steps come at in_hz_num / in_hz_den Hz; outputs at out_hz.
  Downsampler(std::uint64_t in_hz_num, std::uint64_t in_hz_den, std::uint32_t out_hz, double cutoff_hz);
  // The same as constructing afresh, in place (the tables are too large for a temporary).
  void set_rates(std::uint64_t in_hz_num, std::uint64_t in_hz_den, std::uint32_t out_hz, double cutoff_hz);

  void reset();
  // Change-driven input: one step of (l, r); true when an output frame is then due, to be taken
  // with take_due() before anything else goes in.
  bool feed(float l, float r) {
    if (l != level_[0] || r != level_[1] || turn_[0] != 0 || turn_[1] != 0)
      add_change(written_, {l - level_[0], r - level_[1], -turn_[0], -turn_[1]});
    level_ = {l, r};
    turn_ = {};
    return ++written_ == next_needed_;
  }
  // From the next step on, the input alternates between (l, r) and what it was in the last step,
  // starting with (l, r); hold() gives the steps. The last step is the same either way, so the
  // change goes in with it: one change where a step and a turning run begin together.
  void alternate(float l, float r) {
    const float sign = written_ & 1 ? -1.0f : 1.0f;  // of the turning part in the next step
    const std::array<float, 2> last = {level_[0] - sign * turn_[0], level_[1] - sign * turn_[1]};
    const std::array<float, 2> level = {(l + last[0]) / 2, (r + last[1]) / 2};
    const std::array<float, 2> turn = {sign * (l - level[0]), sign * (r - level[1])};
    add_change(written_ > 0 ? written_ - 1 : 0,
               {level[0] - level_[0], level[1] - level_[1], turn[0] - turn_[0], turn[1] - turn_[1]});
    level_ = level;
    turn_ = turn;
  }
  // Steps left before the next output frame is due (0: due now).
  std::uint64_t steps_to_output() const { return next_needed_ - written_; }
  // n steps of the input going on as it is, n <= steps_to_output().
  void hold(std::uint64_t n) { written_ += n; }
  void take_due(float& left, float& right);

  // Takes one input frame; returns true and sets `left` and `right` when an output frame is
  // complete.
  bool push(float l, float r, float& left, float& right) {
    store(l, r);
    ++written_;
    if (written_ < next_needed_) return false;
    left = evaluate(history_[0]);
    right = sides_equal() ? left : evaluate(history_[1]);
    advance();
    return true;
  }

 private:
  static constexpr std::uint64_t history_size = 256;  // > 2 * half_taps
  static constexpr std::uint64_t history_mask = history_size - 1;

  static constexpr std::uint64_t changes = 256;  // > 2 * half_taps: at most one change per step
  static constexpr std::uint64_t change_mask = changes - 1;
  struct Change {
    std::uint64_t step = 0;
    std::array<float, 4> delta{};  // level left, right; turning part left, right
  };
  // Per phase and tap position: the sum of the taps before it, and their sum with alternating
  // signs (the first tap +).
  struct TapSums {
    float plain = 0;
    float alternating = 0;
  };
  static constexpr size_t sums_per_row = 2 * half_taps + 1;

  void add_change(std::uint64_t step, const std::array<float, 4>& delta) {
    Change& last = changes_[size_t((change_end_ - 1) & change_mask)];
    if (change_end_ != change_begin_ && last.step == step) {
      for (size_t i = 0; i < 4; ++i) last.delta[i] += delta[i];
      return;
    }
    changes_[size_t(change_end_++ & change_mask)] = {step, delta};
  }

  using History = std::array<float, 2 * history_size>;
  float evaluate(const History& history) const;
  // Input step written_ is (l, r).
  void store(float l, float r) {
    // Each input goes in twice, history_size apart, so every window is one contiguous run.
    const size_t at = size_t(written_ & history_mask);
    history_[0][at] = history_[0][at + history_size] = l;
    history_[1][at] = history_[1][at + history_size] = r;
    if (l != r) last_apart_ = written_;
  }
  // While both sides have been equal over the whole window (any sound-chip-only tune), the
  // second side's output is the first's.
  bool sides_equal() const { return written_ - last_apart_ > 2 * half_taps; }
  void advance();

  // The kernel row for the output instant now: frac_ * phases / den_, by a multiplication
  // with den_'s reciprocal that gives the same quotient wherever den_ is below the limit.
  static constexpr std::uint64_t exact_reciprocal_limit = 1u << 28;
  size_t phase() const {
    const std::uint64_t x = frac_ * phases;
    return phase_factor_ ? size_t((unsigned __int128)x * phase_factor_ >> 64) : size_t(x / den_);
  }

  std::uint64_t step_ = 0;  // output spacing in input steps: step_ / den_
  std::uint64_t den_ = 1;
  std::uint64_t step_whole_ = 0;  // step_ / den_ and step_ % den_
  std::uint64_t step_rest_ = 0;
  std::uint64_t phase_factor_ = 0;  // 2^64 / den_ rounded up, or 0: divide
  std::uint64_t whole_ = 0;         // the next output instant: whole_ + frac_ / den_ input steps
  std::uint64_t frac_ = 0;
  std::uint64_t written_ = 0;
  std::uint64_t next_needed_ = 0;                                    // inputs that must be in before the next output
  std::array<float, std::size_t(phases) * 2 * half_taps> kernel_{};  // phases rows of 2 * half_taps taps
  std::array<TapSums, phases * sums_per_row> sums_{};
  // Each row's whole alternating sum, apart: every output reads it, and the rows are too large
  // for the processor's nearest cache.
  std::array<float, phases> alternating_sums_{};
  // The change-driven input now: in step n, level_ + turn_ for even n, level_ - turn_ for odd.
  std::array<float, 2> level_{};
  std::array<float, 2> turn_{};
  std::array<Change, changes> changes_{};
  std::uint64_t change_begin_ = 0;  // changes still inside some window: [begin, end)
  std::uint64_t change_end_ = 0;
  std::uint64_t last_apart_ = 0;  // the last input whose sides differed
  std::array<History, 2> history_{};
};

}  // namespace player
