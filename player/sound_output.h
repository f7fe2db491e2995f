// The ST's audio path: the YM2149's three channels through the joined-output mix and the STE's
// DMA sound, each at the gains the microwire-controlled mixer sets for each side, down to the
// output rate, with the output's coupling capacitor taking away the constant part and the
// mixer's tone controls after it. The YM is heard on both sides; DMA sound in stereo. The chips
// run in steps of 32 CPU cycles (the YM's clock divided by 8) and are brought up to date before
// every register access, so each write takes effect at the step it was made in.
//
// Two ways to run them. The reference steps both chips and the mix in every step and filters
// every step's value. The fast way (the default) works only in the steps where something heard
// can change (a counter that is heard wraps, DMA sound fetches, a register was written) and
// hands the filter only the changes; it gives the same sound to within rounding.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "change_resampler.h"
#include "dma_sound.h"
#include "downsampler.h"
#include "microwire.h"
#include "tone_control.h"
#include "ym2149.h"

namespace player {

class SoundOutput {
 public:
  static constexpr std::uint32_t default_rate = 44100;  // until set_rate()
  static constexpr std::uint32_t min_rate = 8000;
  static constexpr std::uint32_t max_rate = 96000;
  static constexpr std::uint32_t cycles_per_step = 32;
  static constexpr size_t buffer_frames = 8192;
  // Output units per unit of signal (one YM channel at level 15 alone).
  static constexpr double scale = 16384.0;
  // set_mute() bits.
  static constexpr std::uint32_t mute_dma = 1u << 3;

  explicit SoundOutput(std::uint64_t cpu_hz);

  void reset(std::uint64_t now);
  // Output frames per second, min_rate..max_rate (clamped). A change drops what waits to be
  // taken.
  void set_rate(std::uint32_t hz);
  std::uint32_t rate() const { return rate_; }
  // The reference way (true) or the fast one; a change starts the filters afresh.
  void set_reference(bool on);
  bool reference() const { return reference_; }
  // Bits 0..2 silence YM channels A..C, bit 3 the DMA sound; the chips play on unheard.
  void set_mute(std::uint32_t mask) {
    mute_ = mask;
    changed_ = true;
  }

  // Runs the chips up to `now`. Returns the number of DMA frames that ended meanwhile.
  int advance(std::uint64_t now, std::span<const std::uint8_t> ram);
  // The cycle from which advance() reports the DMA sound's current frame as ended, or UINT64_MAX.
  // Asked at every stop and device access, and mostly known, so inline.
  std::uint64_t next_dma_frame_end() { return dma_frame_end_ != unknown ? dma_frame_end_ : work_out_dma_frame_end(); }

  // The memory the DMA sound may fetch from in the steps that end by `cycle`.
  std::array<DmaSound::Range, 2> dma_fetches_until(std::uint64_t cycle) const {
    const std::uint64_t steps = cycle > step_time_ ? (cycle - step_time_) / cycles_per_step : 0;
    return dma_.fetches_within(steps, cycles_per_step);
  }

  // The cycle from which advance() has the DMA sound fetch `address` of its current frame.
  std::uint64_t dma_fetch_time(std::uint32_t address) const {
    return step_time_ + dma_.steps_to_fetch_of(address, cycles_per_step) * cycles_per_step;
  }

  // The fast way: a sound chip write made at cycle `now` waits, with its step, until the next
  // advance() plays it in order among the chip's own events, which spares a catch-up per
  // write (a tune playing samples through a level writes 10,000 times a second). False in the
  // reference way, or with the queue full: bring the sound up to `now` and write directly.
  // Also false while the registers as the queue leaves them are not known: calls nothing, so
  // that the bus's path to it saves no registers; learn_and_queue_ym_write() follows.
  bool queue_ym_write(std::uint64_t now, int reg, std::uint8_t value) {
    if (reference_ || ym_queued_ == ym_queue_.size() || !ym_ahead_known_) return false;
    if (reg < 0 || reg > 15) return true;  // no register: the chip takes nothing
    // A write of the value a register holds changes nothing (a tune playing samples often
    // writes the same level again), but for the envelope shape's.
    value = Ym2149::kept_bits(reg, value);
    std::uint8_t& ahead = ym_ahead_[size_t(reg)];
    if (value == ahead && reg != Ym2149::envelope_shape_register) return true;
    ahead = value;
    ym_queue_[ym_queued_++] = {ym_.now() + (now - step_time_) / cycles_per_step, reg, value};
    return true;
  }
  bool learn_and_queue_ym_write(std::uint64_t now, int reg, std::uint8_t value) {
    if (!ym_ahead_known_ && !reference_) learn_ym_ahead();  // the reference way never queues
    return queue_ym_write(now, reg, value);
  }
  // True while writes wait: the chip's registers read as they were before them.
  bool ym_writes_waiting() const { return ym_queued_ > 0; }

  // The chips, to write or reset: the next step takes their outputs afresh. No chip write may
  // be waiting (advance() to now first).
  Ym2149& ym() {
    changed_ = true;
    ym_ahead_known_ = false;
    return ym_;
  }
  DmaSound& dma() {
    changed_ = true;
    dma_frame_end_ = unknown;
    return dma_;
  }
  Microwire& microwire() {
    changed_ = true;
    return microwire_;
  }
  const Ym2149& ym() const { return ym_; }
  const DmaSound& dma() const { return dma_; }
  const Microwire& microwire() const { return microwire_; }
  // Call after the microwire was written: its gains are read once per change.
  void update_gains();

  // The loudest DMA sample (either side, 0..1) since the last call.
  float take_dma_peak();

  // Frames waiting to be taken (older ones are dropped when nobody takes them).
  size_t available() const { return size_t(stage_.written - read_); }
  // Takes up to out.size() / channels frames scaled by gain (1 = full level), rounded and
  // clamped: interleaved left and right for 2 channels, their mean for 1. Returns the frames.
  size_t take(std::span<std::int16_t> out, int channels, double gain);
  // The same as take(out, 1, gain).
  size_t take(std::span<std::int16_t> out, double gain) { return take(out, 1, gain); }
  void discard() { read_ = stage_.written; }

 private:
  // The output stage's running state: the coupling capacitor's last input and output of each
  // side, and the frames written.
  struct Stage {
    std::array<double, 2> dc_in{};
    std::array<double, 2> dc_out{};
    std::uint64_t written = 0;
  };
  // One frame through the coupling capacitor and, when `tone`, the tone controls into the buffer.
  [[gnu::always_inline]] inline void output(Stage& stage, bool tone, float left, float right);
  // Frames written over before they were taken are gone.
  void drop_overwritten() {
    if (stage_.written - read_ > buffer_frames) read_ = stage_.written - buffer_frames;
  }
  // One full step of both chips, the exact way: the mixed frame in `frame`; true when a DMA
  // frame ended in it.
  bool step(std::span<const std::uint8_t> ram, ChangeResampler::Frame& frame);
  void note_dma_peak_playing();
  // The registers as the chip holds them, for the waiting writes to start from.
  void learn_ym_ahead();
  void note_dma_peak() {
    if (dma_.active()) note_dma_peak_playing();
  }
  std::uint64_t work_out_dma_frame_end();
  int advance_reference(std::uint64_t steps, std::span<const std::uint8_t> ram);
  int advance_fast(std::uint64_t steps, std::span<const std::uint8_t> ram);
  // Plays the waiting writes of the steps up to this one, in order.
  [[gnu::always_inline]] inline void play_ym_writes(std::uint64_t up_to_step);
  void prepare_downsampler();
  // The filters and what they hold start afresh, from the step now on.
  void restart_filters();
  // The fast way's input from step t on, with DMA sound as it is.
  void set_input(std::uint64_t t);
  // The fast way's outputs that are complete before step `end`.
  void output_until(std::uint64_t end);
  // The frame for the sound chip's DAC steps (Ym2149::dac_index()) with DMA sound as it is,
  // the muted channels left out.
  ChangeResampler::Frame mix(std::uint32_t dac_index) const;

  Ym2149 ym_;
  struct YmWrite {
    std::uint64_t step;
    int reg;
    std::uint8_t value;
  };
  std::array<YmWrite, 256> ym_queue_{};
  size_t ym_queued_ = 0;
  size_t ym_played_ = 0;  // advance_fast's place in the queue
  // The chip's registers as the waiting writes leave them, unless a direct write came since.
  std::array<std::uint8_t, 16> ym_ahead_{};
  bool ym_ahead_known_ = false;
  YmMix mix_;
  DmaSound dma_;
  Microwire microwire_;
  Downsampler downsampler_;
  std::uint32_t downsampler_rate_ = 0;  // the rate its kernel is made for, 0: none yet
  ChangeResampler resampler_;
  ToneControl tone_;
  std::uint64_t cpu_hz_;
  std::uint32_t rate_ = default_rate;
  std::uint32_t mute_ = 0;
  bool reference_ = false;
  bool changed_ = true;  // a chip, a gain or a mute may have changed since the last step
  double dc_pole_ = 0;
  std::uint64_t step_time_ = 0;  // start of the next step
  std::uint64_t dma_time_ = 0;   // the fast way: the DMA sound has run the steps before this one
  // next_dma_frame_end() as last worked out: it stays put until a frame ends or a register
  // changes (each fetch brings the end one sample nearer and the count of samples one lower).
  static constexpr std::uint64_t unknown = 0;
  std::uint64_t dma_frame_end_ = unknown;
  std::uint64_t filter_start_ = 0;  // the chip's step that the filters count from
  std::array<float, 2> ym_gain_{1, 1};
  std::array<float, 2> dma_gain_{1, 1};
  float dma_peak_ = 0;
  Stage stage_;
  std::array<float, 2 * buffer_frames> buffer_{};
  std::uint64_t read_ = 0;
};

}  // namespace player
