// Rate conversion of a stereo signal from the sound chips' step rate (the CPU clock / 32, about
// 250.7 kHz) down to the output rate: a windowed-sinc low-pass evaluated at each output instant (polyphase, 256 phases per
// input step), so tones up to the audible limit pass and the square waves' upper harmonics do
// not fold back as noise. Each output sample's taps sum to 1, so a constant input stays exact.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace player {

class Downsampler {
 public:
  static constexpr int kHalfTaps = 64;  // input steps on each side of an output instant
  static constexpr int kPhases = 256;

  // Input steps come at in_hz_num / in_hz_den Hz; outputs at out_hz.
  Downsampler(uint64_t in_hz_num, uint64_t in_hz_den, uint32_t out_hz, double cutoff_hz);

  void reset();
  // Takes one input frame; returns true and sets `left` and `right` when an output frame is
  // complete.
  bool push(float l, float r, float& left, float& right) {
    // Each input goes in twice, kHistory apart, so every window is one contiguous run.
    const size_t at = size_t(written_ & kHistoryMask);
    history_[0][at] = history_[0][at + kHistory] = l;
    history_[1][at] = history_[1][at + kHistory] = r;
    if (l != r) last_apart_ = written_;
    ++written_;
    if (written_ < next_needed_) return false;
    left = evaluate(history_[0]);
    // While both sides have been equal over the whole window (any sound-chip-only tune), the
    // second side is the first.
    right = written_ - last_apart_ > 2 * kHalfTaps ? left : evaluate(history_[1]);
    advance();
    return true;
  }

 private:
  static constexpr uint64_t kHistory = 256;  // > 2 * kHalfTaps
  static constexpr uint64_t kHistoryMask = kHistory - 1;

  using History = std::array<float, 2 * kHistory>;
  float evaluate(const History& history) const;
  void advance();

  uint64_t step_;  // output spacing in input steps: step_ / den_
  uint64_t den_;
  uint64_t whole_ = 0;  // the next output instant: whole_ + frac_ / den_ input steps
  uint64_t frac_ = 0;
  uint64_t written_ = 0;
  uint64_t next_needed_ = 0;   // inputs that must be in before the next output
  std::vector<float> kernel_;  // kPhases rows of 2 * kHalfTaps taps
  uint64_t last_apart_ = 0;  // the last input whose sides differed
  std::array<History, 2> history_{};
};

}  // namespace player
