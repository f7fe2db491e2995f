// Rate conversion of a stereo signal from the sound chips' step rate (the CPU clock / 32, about
// 250.7 kHz) down to the output rate: a windowed-sinc low-pass evaluated at each output instant
// (polyphase, 256 phases per input step), so tones up to the audible limit pass and the square
// waves' upper harmonics do not fold back as noise. Each output sample's taps sum to 1, so a
// constant input stays exact. This is the exact way: every input step goes in, and every output
// sums its whole window. ChangeResampler gives the same filter from the changes alone.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace player {

inline constexpr int resampler_half_taps = 64;  // input steps on each side of an output instant
inline constexpr int resampler_phases = 256;    // kernel rows per input step

// The kernel row for an output instant `phase` / resampler_phases of an input step after the
// newest input but resampler_half_taps in its window, at a cut-off of `fc` cycles per input step:
// tap m weighs input whole - half_taps + 1 + m. The taps sum to 1.
void resampler_kernel_row(int phase, double fc, std::span<float, 2 * resampler_half_taps> row);

// Output spacing and instants in input steps, as exact fractions: outputs come every
// step_whole + step_rest / den input steps; the next one is at whole + frac / den.
struct OutputClock {
  void set_rates(std::uint64_t in_hz_num, std::uint64_t in_hz_den, std::uint32_t out_hz);
  void reset() {
    whole = resampler_half_taps;  // the first output needs a full window of history
    frac = 0;
  }
  void advance() {
    frac += step_rest;
    whole += step_whole;
    if (frac >= den) {
      frac -= den;
      ++whole;
    }
  }
  // The kernel row for the output instant now: frac * phases / den, by a multiplication with
  // den's reciprocal that gives the same quotient wherever den is below the limit.
  size_t phase() const {
    const std::uint64_t x = frac * resampler_phases;
    return phase_factor ? size_t((unsigned __int128)x * phase_factor >> 64) : size_t(x / den);
  }

  static constexpr std::uint64_t exact_reciprocal_limit = 1u << 28;
  std::uint64_t step = 0;  // output spacing in input steps: step / den
  std::uint64_t den = 1;
  std::uint64_t step_whole = 0;  // step / den and step % den
  std::uint64_t step_rest = 0;
  std::uint64_t phase_factor = 0;  // 2^64 / den rounded up, or 0: divide
  std::uint64_t whole = 0;
  std::uint64_t frac = 0;
};

class Downsampler {
 public:
  static constexpr int half_taps = resampler_half_taps;
  static constexpr int phases = resampler_phases;

  // Without rates: set_rates() before the first push().
  Downsampler() = default;
  // Input steps come at in_hz_num / in_hz_den Hz; outputs at out_hz.
  Downsampler(std::uint64_t in_hz_num, std::uint64_t in_hz_den, std::uint32_t out_hz, double cutoff_hz);
  // The same as constructing afresh, in place (the tables are too large for a temporary).
  void set_rates(std::uint64_t in_hz_num, std::uint64_t in_hz_den, std::uint32_t out_hz, double cutoff_hz);

  void reset();

  // Takes one input frame; returns true and sets `left` and `right` when an output frame is
  // complete.
  bool push(float l, float r, float& left, float& right) {
    store(l, r);
    ++written_;
    if (written_ < clock_.whole + half_taps + 1) return false;
    left = evaluate(history_[0]);
    right = sides_equal() ? left : evaluate(history_[1]);
    clock_.advance();
    return true;
  }

 private:
  static constexpr std::uint64_t history_size = 256;  // > 2 * half_taps
  static constexpr std::uint64_t history_mask = history_size - 1;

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

  OutputClock clock_;
  std::uint64_t written_ = 0;
  std::array<float, std::size_t(phases) * 2 * half_taps> kernel_{};  // phases rows of 2 * half_taps taps
  std::uint64_t last_apart_ = 0;  // the last input whose sides differed
  std::array<History, 2> history_{};
};

}  // namespace player
