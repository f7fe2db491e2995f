// Rate conversion from the sound chips' step rate (the CPU clock / 32, about 250.7 kHz) down to
// 44.1 kHz: a windowed-sinc low-pass evaluated at each output instant (polyphase, 256 phases per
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
  // Takes one input value; returns true and sets `out` when an output sample is complete.
  bool push(float x, float& out) {
    // Each input goes in twice, kHistory apart, so every window is one contiguous run.
    const size_t at = size_t(written_ & kHistoryMask);
    history_[at] = x;
    history_[at + kHistory] = x;
    ++written_;
    if (written_ < next_needed_) return false;
    out = evaluate();
    advance();
    return true;
  }

 private:
  static constexpr uint64_t kHistory = 256;  // > 2 * kHalfTaps
  static constexpr uint64_t kHistoryMask = kHistory - 1;

  float evaluate() const;
  void advance();

  uint64_t step_;  // output spacing in input steps: step_ / den_
  uint64_t den_;
  uint64_t whole_ = 0;  // the next output instant: whole_ + frac_ / den_ input steps
  uint64_t frac_ = 0;
  uint64_t written_ = 0;
  uint64_t next_needed_ = 0;   // inputs that must be in before the next output
  std::vector<float> kernel_;  // kPhases rows of 2 * kHalfTaps taps
  std::array<float, 2 * kHistory> history_{};
};

}  // namespace player
