#include "sound_output.h"

#include <algorithm>
#include <cmath>

namespace player {

namespace {

// Cut-off of the rate conversion, just below half the output rate.
constexpr double kCutoffHz = 19'000;
// The coupling capacitor's high-pass pole, as a per-sample factor (about 10 Hz at 44.1 kHz).
constexpr double kDcPole = 0.9986;

}  // namespace

SoundOutput::SoundOutput(uint64_t cpu_hz)
    : dma_(cpu_hz), microwire_(cpu_hz), downsampler_(cpu_hz, kCyclesPerStep, kSampleRate, kCutoffHz) {}

void SoundOutput::reset(uint64_t now) {
  ym_.reset();
  dma_.reset();
  microwire_.reset();
  update_gains();
  downsampler_.reset();
  step_time_ = now;
  dc_in_ = dc_out_ = 0;
  written_ = read_ = 0;
}

void SoundOutput::update_gains() {
  ym_gain_ = float(microwire_.ym_gain());
  dma_gain_ = float(microwire_.dma_gain());
}

int SoundOutput::advance(uint64_t now, std::span<const uint8_t> ram) {
  int frames_ended = 0;
  std::array<uint8_t, 3> dac{};
  while (step_time_ + kCyclesPerStep <= now) {
    step_time_ += kCyclesPerStep;
    ym_.step(dac);
    if (dma_.step(kCyclesPerStep, ram)) ++frames_ended;
    const float signal = mix_(dac) * ym_gain_ + dma_.output() * dma_gain_;
    float sample = 0;
    if (!downsampler_.push(signal, sample)) continue;
    dc_out_ = double(sample) - dc_in_ + kDcPole * dc_out_;
    dc_in_ = sample;
    buffer_[size_t(written_ % kBufferSamples)] = float(dc_out_);
    if (++written_ - read_ > kBufferSamples) read_ = written_ - kBufferSamples;
  }
  return frames_ended;
}

uint64_t SoundOutput::next_dma_frame_end() const {
  const uint64_t steps = dma_.steps_to_frame_end(kCyclesPerStep);
  return steps == UINT64_MAX ? steps : step_time_ + steps * kCyclesPerStep;
}

size_t SoundOutput::take(std::span<int16_t> out, double gain) {
  const size_t n = std::min(out.size(), available());
  for (size_t i = 0; i < n; ++i) {
    const double v = std::nearbyint(double(buffer_[size_t((read_ + i) % kBufferSamples)]) * kScale * gain);
    out[i] = int16_t(std::clamp(v, -32768.0, 32767.0));
  }
  read_ += n;
  return n;
}

}  // namespace player
