// Rate conversion of a stereo signal from the sound chips' step rate (the CPU clock / 32, about
// 250.7 kHz) down to the output rate: a windowed-sinc low-pass evaluated at each output instant (polyphase, 256 phases
// per input step), so tones up to the audible limit pass and the square waves' upper harmonics do not fold back as
// noise. Each output sample's taps sum to 1, so a constant input stays exact.
//
// Two ways in, not to be mixed between resets: push() takes every input step and sums the whole
// window per output; feed() and hold() take the input as the steps where it changes (hold():
// steps without a change), and an output whose window holds few changes sums only those,
// against the kernel's running sums. For a signal that changes in few steps (a sound chip's
// square waves) that is the same filter at a fraction of the work; a window full of changes
// is summed whole, as push() does.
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

  void reset();
  // Change-driven input: one step of (l, r); true when an output frame is then due, to be taken
  // with take_due() before anything else goes in.
  bool feed(float l, float r) {
    if (l != level_[0] || r != level_[1]) {
      Change& c = changes_[size_t(change_end_++ & change_mask)];
      c.step = written_;
      c.delta = {l - level_[0], r - level_[1]};
      level_ = {l, r};
    }
    store(l, r);
    return ++written_ == next_needed_;
  }
  // Steps left before the next output frame is due (0: due now).
  std::uint64_t steps_to_output() const { return next_needed_ - written_; }
  // n steps of the input as it is, n <= steps_to_output().
  void hold(std::uint64_t n) {
    for (std::uint64_t i = 0; i < n; ++i, ++written_) store(level_[0], level_[1]);
  }
  // n steps alternating between (l, r) and the input as it is, starting with (l, r);
  // n <= steps_to_output(). Outputs whose windows hold any of them are summed whole.
  void hold_alternating(std::uint64_t n, float l, float r) {
    const std::array<float, 2> was = level_;
    for (std::uint64_t i = 0; i < n; ++i, ++written_) (i & 1) ? store(was[0], was[1]) : store(l, r);
    if (n & 1) level_ = {l, r};
    whole_window_until_ = written_ + 2 * half_taps;
  }
  void take_due(float& left, float& right);
  std::array<float, 2> level() const { return level_; }  // the input now (change-driven)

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
    std::array<float, 2> delta{};
  };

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

  std::uint64_t step_;  // output spacing in input steps: step_ / den_
  std::uint64_t den_;
  std::uint64_t whole_ = 0;  // the next output instant: whole_ + frac_ / den_ input steps
  std::uint64_t frac_ = 0;
  std::uint64_t written_ = 0;
  std::uint64_t next_needed_ = 0;                                    // inputs that must be in before the next output
  std::array<float, std::size_t(phases) * 2 * half_taps> kernel_{};  // phases rows of 2 * half_taps taps
  // Per row, the sum of its taps before each position (2 * half_taps + 1 of them).
  std::array<float, std::size_t(phases) * (2 * half_taps + 1)> partial_sums_{};
  std::array<float, 2> level_{};  // the input now
  std::array<Change, changes> changes_{};
  std::uint64_t change_begin_ = 0;  // changes still inside some window: [begin, end)
  std::uint64_t change_end_ = 0;
  std::uint64_t whole_window_until_ = 0;  // outputs due up to here sum the whole window
  std::uint64_t last_apart_ = 0;          // the last input whose sides differed
  std::array<History, 2> history_{};
};

}  // namespace player
