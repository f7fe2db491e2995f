#include "dma_sound.h"

#include <array>

namespace player {

namespace {

constexpr uint8_t kPlay = 0x01;
constexpr uint8_t kRepeat = 0x02;
constexpr uint8_t kMono = 0x80;
constexpr std::array<uint32_t, 4> kRatesHz = {6258, 12517, 25033, 50066};
constexpr uint32_t kAddressMask = 0xFFFFFF;

// Register offsets from $FF8900.
constexpr uint32_t kControl = 0x01;
constexpr uint32_t kStartHigh = 0x03;
constexpr uint32_t kCounterHigh = 0x09;
constexpr uint32_t kEndHigh = 0x0F;
constexpr uint32_t kMode = 0x21;

}  // namespace

void DmaSound::reset() {
  control_ = mode_ = 0;
  for (int i = 0; i < 3; ++i) start_[i] = end_[i] = 0;
  playing_ = false;
  counter_ = frame_end_ = 0;
  phase_ = 0;
  left_ = right_ = 0;
}

uint32_t DmaSound::start_register() const { return uint32_t(start_[0] << 16 | start_[1] << 8 | (start_[2] & 0xFE)); }
uint32_t DmaSound::end_register() const { return uint32_t(end_[0] << 16 | end_[1] << 8 | (end_[2] & 0xFE)); }

void DmaSound::begin_frame() {
  counter_ = start_register();
  frame_end_ = end_register();
}

uint8_t DmaSound::read(uint32_t offset) const {
  if (offset == kControl) return control_;
  if (offset == kMode) return mode_;
  for (uint32_t i = 0; i < 3; ++i) {
    if (offset == kStartHigh + 2 * i) return start_[i];
    if (offset == kEndHigh + 2 * i) return end_[i];
    if (offset == kCounterHigh + 2 * i) return uint8_t((playing_ ? counter_ : start_register()) >> (16 - 8 * i));
  }
  return 0;
}

void DmaSound::write(uint32_t offset, uint8_t value) {
  if (offset == kControl) {
    control_ = value & (kPlay | kRepeat);
    if ((control_ & kPlay) && !playing_) {
      playing_ = true;
      begin_frame();
    } else if (!(control_ & kPlay)) {
      playing_ = false;
      left_ = right_ = 0;
    }
    return;
  }
  if (offset == kMode) {
    mode_ = value & (kMono | 3);
    return;
  }
  for (uint32_t i = 0; i < 3; ++i) {
    if (offset == kStartHigh + 2 * i) start_[i] = value;
    if (offset == kEndHigh + 2 * i) end_[i] = value;
  }
}

uint64_t DmaSound::steps_to_frame_end(uint32_t step_cycles) const {
  if (!playing_) return UINT64_MAX;
  const uint32_t bytes = (frame_end_ - counter_) & kAddressMask;   // a frame set backwards runs round
  const uint64_t samples = bytes / ((mode_ & kMono) ? 1 : 2) + 1;  // the end shows one sample late
  const uint64_t per_step = uint64_t(step_cycles) * kRatesHz[mode_ & 3];
  return (samples * cpu_hz_ - phase_ + per_step - 1) / per_step;
}

uint64_t DmaSound::steps_to_fetch(uint32_t step_cycles) const {
  if (!playing_) return UINT64_MAX;
  const uint64_t per_step = uint64_t(step_cycles) * kRatesHz[mode_ & 3];
  const uint64_t need = phase_ + per_step >= cpu_hz_ ? 0 : cpu_hz_ - phase_;
  return need == 0 ? 1 : (need + per_step - 1) / per_step;
}

void DmaSound::skip(uint64_t n, uint32_t step_cycles) {
  if (playing_) phase_ += n * step_cycles * kRatesHz[mode_ & 3];
}

bool DmaSound::fetch(uint32_t cycles, std::span<const uint8_t> ram) {
  phase_ += uint64_t(cycles) * kRatesHz[mode_ & 3];
  if (phase_ < cpu_hz_) return false;
  phase_ -= cpu_hz_;
  bool ended = false;
  if (counter_ == frame_end_) {
    ended = true;
    if (!(control_ & kRepeat)) {
      playing_ = false;
      control_ &= uint8_t(~kPlay);
      left_ = right_ = 0;
      return true;
    }
    begin_frame();
  }
  auto fetch = [&](uint32_t a) { return a < ram.size() ? float(int8_t(ram[a])) / 128.0f : 0.0f; };
  // A stereo frame is a byte pair, left first.
  if (mode_ & kMono) {
    left_ = right_ = fetch(counter_);
    counter_ = (counter_ + 1) & kAddressMask;
  } else {
    left_ = fetch(counter_);
    right_ = fetch(counter_ + 1);
    counter_ = (counter_ + 2) & kAddressMask;
  }
  return ended;
}

}  // namespace player
