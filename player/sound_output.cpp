#include "sound_output.h"

#include <algorithm>
#include <cmath>

namespace player {

namespace {

// Cut-off of the rate conversion at 44.1 kHz, just below half the output rate; other rates
// keep the same proportion, up to the audible limit.
constexpr double cutoff_hz = 19'000;
// The coupling capacitor's high-pass pole, as a per-sample factor at 44.1 kHz (about 10 Hz).
constexpr double dc_pole = 0.9986;

double cutoff_for(std::uint32_t rate) { return std::min(cutoff_hz, cutoff_hz * rate / SoundOutput::default_rate); }

}  // namespace

inline void SoundOutput::output(Stage& stage, bool tone, float left, float right) {
  ToneControl::Frame v{};
  const std::array<float, 2> in = {left, right};
  for (size_t side = 0; side < 2; ++side) {
    v[side] = double(in[side]) - stage.dc_in[side] + dc_pole_ * stage.dc_out[side];
    stage.dc_in[side] = in[side];
    stage.dc_out[side] = v[side];
  }
  if (tone) reference_ ? tone_.process(v) : tone_.process_fast(v);
  const size_t at = size_t(stage.written % buffer_frames) * 2;
  buffer_[at] = float(v[0]);
  buffer_[at + 1] = float(v[1]);
  ++stage.written;
}

SoundOutput::SoundOutput(std::uint64_t cpu_hz)
    : dma_(cpu_hz),
      microwire_(cpu_hz),
      resampler_(cpu_hz, cycles_per_step, default_rate, cutoff_hz),
      cpu_hz_(cpu_hz),
      dc_pole_(dc_pole) {}

void SoundOutput::reset(std::uint64_t now) {
  ym_ = Ym2149{};
  ym_queued_ = ym_played_ = 0;
  ym_ahead_known_ = false;
  filter_start_ = 0;
  dma_.reset();
  dma_frame_end_ = unknown;
  microwire_.reset();
  update_gains();
  downsampler_.reset();
  resampler_.reset();
  tone_.reset();
  step_time_ = now;
  dma_time_ = 0;
  stage_ = {};
  dma_peak_ = 0;
  read_ = 0;
}

void SoundOutput::set_rate(std::uint32_t hz) {
  hz = std::clamp(hz, min_rate, max_rate);
  if (hz == rate_) return;
  rate_ = hz;
  downsampler_rate_ = 0;
  if (reference_) prepare_downsampler();
  resampler_.set_rates(cpu_hz_, cycles_per_step, rate_, cutoff_for(rate_));
  dc_pole_ = std::pow(dc_pole, double(default_rate) / rate_);
  update_gains();
  restart_filters();
  tone_.reset();
  stage_.dc_in = stage_.dc_out = {};
  read_ = stage_.written;
}

void SoundOutput::update_gains() {
  const double left = microwire_.left_gain(), right = microwire_.right_gain();
  ym_gain_ = {float(left * microwire_.ym_mix()), float(right * microwire_.ym_mix())};
  dma_gain_ = {float(left), float(right)};
  tone_.set(microwire_.bass_db(), microwire_.treble_db(), rate_);
  changed_ = true;
}

// The exact way's kernel is made only for a player that uses it: making it takes longer than
// the rest of a machine.
void SoundOutput::prepare_downsampler() {
  if (downsampler_rate_ == rate_) return;
  downsampler_.set_rates(cpu_hz_, cycles_per_step, rate_, cutoff_for(rate_));
  downsampler_rate_ = rate_;
}

void SoundOutput::set_reference(bool on) {
  reference_ = on;
  if (on) prepare_downsampler();
  ym_.catch_up();
  dma_.skip(ym_.now() - dma_time_, cycles_per_step);
  dma_time_ = ym_.now();
  restart_filters();
}

void SoundOutput::restart_filters() {
  downsampler_.reset();
  resampler_.reset();
  filter_start_ = ym_.now();
  changed_ = true;
}

bool SoundOutput::step(std::span<const std::uint8_t> ram, ChangeResampler::Frame& frame) {
  ym_.step();
  const bool frame_ended = dma_.step(cycles_per_step, ram);
  note_dma_peak();
  frame = mix(ym_.dac_index());
  return frame_ended;
}

void SoundOutput::note_dma_peak_playing() {
  dma_peak_ = std::max({dma_peak_, std::abs(dma_.left()), std::abs(dma_.right())});
}

ChangeResampler::Frame SoundOutput::mix(std::uint32_t dac_index) const {
  const float ym = mix_(dac_index & Ym2149::channel_fields[~mute_ & 7]);
  ChangeResampler::Frame frame = {ym * ym_gain_[0], ym * ym_gain_[1]};
  if (dma_.active() && !(mute_ & mute_dma)) {
    frame[0] += dma_.left() * dma_gain_[0];
    frame[1] += dma_.right() * dma_gain_[1];
  }
  return frame;
}

int SoundOutput::advance(std::uint64_t now, std::span<const std::uint8_t> ram) {
  int frames_ended = 0;
  if (step_time_ + cycles_per_step <= now) {
    const std::uint64_t steps = (now - step_time_) / cycles_per_step;
    step_time_ += steps * cycles_per_step;
    frames_ended = reference_ ? advance_reference(steps, ram) : advance_fast(steps, ram);
    if (frames_ended > 0) dma_frame_end_ = unknown;
  }
  // The writes still waiting are of the step now running: they take effect from it, as made.
  if (ym_played_ < ym_queued_) {
    play_ym_writes(UINT64_MAX);
    changed_ = true;
  }
  ym_queued_ = ym_played_ = 0;
  return frames_ended;
}

void SoundOutput::learn_ym_ahead() {
  for (int r = 0; r < 16; ++r) ym_ahead_[size_t(r)] = ym_.read(r);
  ym_ahead_known_ = true;
}

void SoundOutput::play_ym_writes(std::uint64_t up_to_step) {
  for (; ym_played_ < ym_queued_ && ym_queue_[ym_played_].step <= up_to_step; ++ym_played_)
    ym_.write(ym_queue_[ym_played_].reg, ym_queue_[ym_played_].value);
}

int SoundOutput::advance_reference(std::uint64_t steps, std::span<const std::uint8_t> ram) {
  int frames_ended = 0;
  for (; steps > 0; --steps) {
    ChangeResampler::Frame frame{};
    if (step(ram, frame)) ++frames_ended;
    float out_left = 0, out_right = 0;
    if (downsampler_.push(frame[0], frame[1], out_left, out_right)) {
      output(stage_, !tone_.flat(), out_left, out_right);
      drop_overwritten();
    }
  }
  dma_time_ = ym_.now();
  return frames_ended;
}

// Event by event: a counter that is heard wrapping, a DMA fetch, a waiting chip write, or the
// first step after a register, gain or mute may have changed. Between events every input goes
// on as it is.
int SoundOutput::advance_fast(std::uint64_t steps, std::span<const std::uint8_t> ram) {
  const std::uint64_t end = ym_.now() + steps;
  int frames_ended = 0;
  // The step of the DMA sound's next fetch, counting from the first step it has not run.
  auto next_fetch = [this] {
    return dma_.active() ? dma_time_ + dma_.steps_to_fetch(cycles_per_step) - 1 : UINT64_MAX;
  };
  auto next_write = [this] { return ym_played_ < ym_queued_ ? ym_queue_[ym_played_].step : UINT64_MAX; };
  std::uint64_t dma_fetch = next_fetch();
  for (bool first = changed_;; first = false) {
    // The first step is an event of its own after a change, none of the others before it.
    const std::uint64_t t = first ? ym_.now() : std::min({ym_.next_event(), dma_fetch, next_write()});
    if (t >= end) break;
    // A write comes before the step's own counting, as when it was made.
    if (next_write() == t) {
      ym_.pass_to(t);
      play_ym_writes(t);
    }
    ym_.run_to(t);
    if (dma_fetch == t) {
      dma_.skip(t - dma_time_, cycles_per_step);
      if (dma_.step(cycles_per_step, ram)) ++frames_ended;
      dma_time_ = t + 1;
      dma_fetch = next_fetch();
    }
    set_input(t);
  }
  changed_ = false;
  ym_.pass_to(end);
  dma_.skip(end - dma_time_, cycles_per_step);
  dma_time_ = end;
  output_until(end);
  return frames_ended;
}

// Step t's frame, and with a tone of period 1 heard the next step's, which turns those tones
// round: the input from t on is their mean plus half their difference turning in every step.
void SoundOutput::set_input(std::uint64_t t) {
  note_dma_peak();
  const ChangeResampler::Frame now = mix(ym_.dac_index());
  ChangeResampler::Frame level = now, turn{};
  if (const std::uint32_t flicker = ym_.flickering()) {
    const ChangeResampler::Frame next = mix(ym_.dac_index(flicker));
    const float sign = (t - filter_start_) & 1 ? -1.0f : 1.0f;
    for (size_t side = 0; side < 2; ++side) {
      level[side] = (now[side] + next[side]) / 2;
      turn[side] = sign * (now[side] - next[side]) / 2;
    }
  }
  // Outputs need taking only before a change: the rest wait for the next one, or for the end.
  if (resampler_.same(level, turn)) return;
  output_until(t);
  resampler_.change(t - filter_start_, level, turn);
}

// The stage's state in locals for the run: the buffer's stores cannot be taken to change it,
// so it stays in registers.
void SoundOutput::output_until(std::uint64_t end) {
  Stage stage = stage_;
  const bool tone = !tone_.flat();
  resampler_.take_complete(end - filter_start_, [&](float left, float right) { output(stage, tone, left, right); });
  stage_ = stage;
  drop_overwritten();
}

std::uint64_t SoundOutput::work_out_dma_frame_end() {
  const std::uint64_t steps = dma_.steps_to_frame_end(cycles_per_step);
  dma_frame_end_ = steps == UINT64_MAX ? steps : step_time_ + steps * cycles_per_step;
  return dma_frame_end_;
}

float SoundOutput::take_dma_peak() {
  const float peak = dma_peak_;
  dma_peak_ = 0;
  return peak;
}

size_t SoundOutput::take(std::span<std::int16_t> out, int channels, double gain) {
  const size_t per_frame = channels == 1 ? 1 : 2;
  const size_t n = std::min(out.size() / per_frame, available());
  // Rounded to the nearest, halves to even (as nearbyint() in the default mode, without the
  // library call): adding and taking away 1.5 * 2^23 leaves no fraction to a float below 2^22.
  // The stage gives a few units at most (the chips, the capacitor's overshoot, the tone
  // controls' boost) and the gain is at most 1, so a sample is far below that and clamped as
  // an int; in float and int the loop runs four samples to a vector.
  constexpr float round_even = 12582912.0f;
  const float factor = float(scale * gain);
  auto sample = [factor](float v) {
    return std::int16_t(std::clamp(int((v * factor + round_even) - round_even), -32768, 32767));
  };
  // In at most two runs, each contiguous in the ring and in `out`.
  for (size_t done = 0; done < n;) {
    const size_t at = size_t((read_ + done) % buffer_frames);
    const size_t run = std::min(n - done, buffer_frames - at);
    const std::span<const float> in = std::span<const float>(buffer_).subspan(2 * at, 2 * run);
    if (per_frame == 1) {
      const std::span<std::int16_t> to = out.subspan(done, run);
      for (size_t i = 0; i < run; ++i) to[i] = sample((in[2 * i] + in[2 * i + 1]) * 0.5f);
    } else {
      const std::span<std::int16_t> to = out.subspan(2 * done, 2 * run);
      for (size_t i = 0; i < 2 * run; ++i) to[i] = sample(in[i]);
    }
    done += run;
  }
  read_ += n;
  return n;
}

}  // namespace player
