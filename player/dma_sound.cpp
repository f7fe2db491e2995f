/*
 * Plays sample frames from RAM by a phase accumulator: each step adds its cycles times the sample
 * rate, and a sample is due whenever the sum reaches the CPU clock. Register writes set the mode
 * and the next frame's bounds, while the running frame works on its own copies, counter_ and
 * frame_end_. The const methods predict when fetches come and what memory they touch without
 * changing any state. They repeat the arithmetic of fetch(), so the two must change together.
 */
#include "dma_sound.h"

#include <array>

namespace player {

namespace {

constexpr std::uint8_t play_bit = 0x01;
constexpr std::uint8_t repeat_bit = 0x02;
constexpr std::uint8_t mono = 0x80;
constexpr std::array<std::uint32_t, 4> rates_hz = {6258, 12517, 25033, 50066};
constexpr std::uint32_t address_mask = 0xFFFFFF;

// Register offsets from $FF8900.
constexpr std::uint32_t control = 0x01;
// Each address is three bytes, high to low, at every other offset: the start is at 0x03, 0x05 and
// 0x07.
constexpr std::uint32_t start_high = 0x03;
constexpr std::uint32_t counter_high = 0x09;
constexpr std::uint32_t end_high = 0x0F;
constexpr std::uint32_t mode = 0x21;

}  // namespace

void DmaSound::reset() {
  control_ = mode_ = 0;
  for (int i = 0; i < 3; ++i) start_[i] = end_[i] = 0;
  playing_ = false;
  counter_ = frame_end_ = 0;
  phase_ = 0;
  left_ = right_ = 0;
}

// Bit 0 is dropped here, not on writing, so read() still returns the byte as written. Even bounds
// let a counter moving by 2 meet the end exactly.
std::uint32_t DmaSound::start_register() const {
  return std::uint32_t(start_[0] << 16 | start_[1] << 8 | (start_[2] & 0xFE));
}
std::uint32_t DmaSound::end_register() const { return std::uint32_t(end_[0] << 16 | end_[1] << 8 | (end_[2] & 0xFE)); }

std::uint32_t DmaSound::bytes_per_fetch() const { return (mode_ & mono) ? 1 : 2; }

void DmaSound::begin_frame() {
  counter_ = start_register();
  frame_end_ = end_register();
}

std::array<DmaSound::Range, 2> DmaSound::fetches_within(std::uint64_t steps, std::uint32_t step_cycles) const {
  if (!playing_) return {};
  constexpr Range everything = {0, address_mask + 1};
  // A stereo fetch reads two bytes; the fetch at the end address reads nothing but ends the frame.
  const std::uint32_t per_fetch = bytes_per_fetch();
  // The same sum as in fetch(), rounded down: from phase 0 at a clock of 8,000,000 Hz, 1000 cycles
  // at 50066 Hz make 6 fetches.
  const std::uint64_t fetches = (phase_ + steps * step_cycles * rates_hz[mode_ & 3]) / cpu_hz_;
  const std::uint64_t in_frame = ((frame_end_ - counter_) & address_mask) / per_fetch;
  // With equal counts the counter only arrives at the end; it takes one more fetch to start the
  // next frame.
  if (fetches <= in_frame) {
    const std::uint64_t end = counter_ + fetches * per_fetch;
    return {end <= address_mask + 1 ? Range{counter_, std::uint32_t(end)} : everything, Range{}};
  }
  // The next frame is included even without the repeat bit, so the answer may be too wide. Further
  // repeats read the same range while the registers stay unchanged.
  const std::uint32_t start = start_register(), end = end_register();
  return {counter_ <= frame_end_ ? Range{counter_, frame_end_} : everything,
          start <= end ? Range{start, end} : everything};
}

std::uint64_t DmaSound::steps_to_fetch_of(std::uint32_t address, std::uint32_t step_cycles) const {
  // A frame set backwards runs round the top of the address space.
  const std::uint64_t fetches = ((address - counter_) & address_mask) / bytes_per_fetch() + 1;
  const std::uint64_t per_step = std::uint64_t(step_cycles) * rates_hz[mode_ & 3];
  // Rounds up to the first step at which the phase covers all the fetches. At 8,000,000 Hz from
  // phase 0, 3 fetches with 5,006,600 per step need 5 steps.
  return (fetches * cpu_hz_ - phase_ + per_step - 1) / per_step;
}

std::uint8_t DmaSound::read(std::uint32_t offset) const {
  if (offset == control) return control_;
  if (offset == mode) return mode_;
  for (std::uint32_t i = 0; i < 3; ++i) {
    if (offset == start_high + 2 * i) return start_[i];
    if (offset == end_high + 2 * i) return end_[i];
    // When stopped, the counter reads as the start address.
    if (offset == counter_high + 2 * i) return std::uint8_t((playing_ ? counter_ : start_register()) >> (16 - 8 * i));
  }
  return 0;
}

void DmaSound::write(std::uint32_t offset, std::uint8_t value) {
  if (offset == control) {
    control_ = value & (play_bit | repeat_bit);
    // Setting the play bit during play does not restart the frame; only the repeat bit can change.
    if ((control_ & play_bit) && !playing_) {
      playing_ = true;
      begin_frame();
    } else if (!(control_ & play_bit)) {
      playing_ = false;
      left_ = right_ = 0;
    }
    return;
  }
  if (offset == mode) {
    mode_ = value & (mono | 3);
    return;
  }
  // Takes effect at the next begin_frame(). Writes to the counter's offsets are ignored.
  for (std::uint32_t i = 0; i < 3; ++i) {
    if (offset == start_high + 2 * i) start_[i] = value;
    if (offset == end_high + 2 * i) end_[i] = value;
  }
}

// The fetch at the end address ends the frame: the end shows one sample late.
std::uint64_t DmaSound::steps_to_frame_end(std::uint32_t step_cycles) const {
  return playing_ ? steps_to_fetch_of(frame_end_, step_cycles) : UINT64_MAX;
}

std::uint64_t DmaSound::steps_to_fetch(std::uint32_t step_cycles) const {
  if (!playing_) return UINT64_MAX;
  const std::uint64_t per_step = std::uint64_t(step_cycles) * rates_hz[mode_ & 3];
  const std::uint64_t need = phase_ + per_step >= cpu_hz_ ? 0 : cpu_hz_ - phase_;
  if (need == 0) return 1;
  // Asked at every fetch; both numbers stay far below 2^32 at any machine's clock, and a 32-bit
  // division is much the quicker.
  if (need + per_step <= UINT32_MAX) return std::uint32_t(need + per_step - 1) / std::uint32_t(per_step);
  return (need + per_step - 1) / per_step;
}

// n must stay below steps_to_fetch(), since no sample is taken here and fetch() removes just one
// period from the phase.
void DmaSound::skip(std::uint64_t n, std::uint32_t step_cycles) {
  if (playing_) phase_ += n * step_cycles * rates_hz[mode_ & 3];
}

bool DmaSound::fetch(std::uint32_t cycles, std::span<const std::uint8_t> ram) {
  phase_ += std::uint64_t(cycles) * rates_hz[mode_ & 3];
  if (phase_ < cpu_hz_) return false;
  // The remainder is kept, so the rate stays exact over time.
  phase_ -= cpu_hz_;
  bool ended = false;
  // Tested before reading, so the byte at the end address is not played. When repeating, the new
  // frame's first sample is read in this same call, leaving no gap.
  if (counter_ == frame_end_) {
    ended = true;
    if (!(control_ & repeat_bit)) {
      playing_ = false;
      // Clearing the bit lets a read of the control register show that play has ended.
      control_ &= std::uint8_t(~play_bit);
      left_ = right_ = 0;
      return true;
    }
    begin_frame();
  }
  // Samples are signed: -128 gives -1 and 127 gives about 0.992.
  auto fetch = [&](std::uint32_t a) { return a < ram.size() ? float(std::int8_t(ram[a])) / 128.0f : 0.0f; };
  // A stereo frame is a byte pair, left first.
  if (mode_ & mono) {
    left_ = right_ = fetch(counter_);
    counter_ = (counter_ + 1) & address_mask;
  } else {
    left_ = fetch(counter_);
    right_ = fetch(counter_ + 1);
    counter_ = (counter_ + 2) & address_mask;
  }
  return ended;
}

}  // namespace player
