// The STE's DMA sound: 8-bit signed samples fetched from RAM between a start and an end address
// at one of four rates, once or repeated. Start and end are double-buffered (a new frame takes
// the registers as they are when it starts), and the hardware ends a frame only when its counter
// reaches the end address exactly.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace player {

class DmaSound {
 public:
  explicit DmaSound(std::uint64_t cpu_hz) : cpu_hz_(cpu_hz) {}

  void reset();
  // Registers at $FF8900 + offset (offset 0x00..0x21); unknown ones read 0.
  std::uint8_t read(std::uint32_t offset) const;
  void write(std::uint32_t offset, std::uint8_t value);

  // Advances by `cycles` CPU cycles (at most one sample period), fetching from `ram` (reads past
  // it give 0). Returns true when a frame ended in that time.
  bool step(std::uint32_t cycles, std::span<const std::uint8_t> ram) { return playing_ && fetch(cycles, ram); }

  // Calls of step(step_cycles) until the one that fetches the next sample (UINT64_MAX when not
  // playing); skip(n, step_cycles) runs the n before it at once.
  std::uint64_t steps_to_fetch(std::uint32_t step_cycles) const;
  void skip(std::uint64_t n, std::uint32_t step_cycles);

  bool active() const { return playing_; }
  // The memory the next `steps` calls of step(step_cycles) may fetch from, as ranges
  // [begin, end): the current frame's part, and the whole of the next frame when this one ends
  // in that time (all memory for a frame that runs round the top). Empty when not playing.
  struct Range {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
  };
  std::array<Range, 2> fetches_within(std::uint64_t steps, std::uint32_t step_cycles) const;
  // Calls of step(step_cycles) up to the one that fetches `address`, which lies in the rest of
  // the current frame.
  std::uint64_t steps_to_fetch_of(std::uint32_t address, std::uint32_t step_cycles) const;
  // Calls of step(step_cycles) until the one in which the current frame ends (UINT64_MAX when
  // not playing).
  std::uint64_t steps_to_frame_end(std::uint32_t step_cycles) const;
  // The sample now at each side of the output, -1..1 (a mono frame gives both the same).
  float left() const { return left_; }
  float right() const { return right_; }
  float output() const { return (left_ + right_) / 2; }

 private:
  std::uint32_t bytes_per_fetch() const;  // 2 for a stereo frame, a byte pair
  std::uint32_t start_register() const;
  std::uint32_t end_register() const;
  void begin_frame();
  bool fetch(std::uint32_t cycles, std::span<const std::uint8_t> ram);

  std::uint64_t cpu_hz_;
  std::uint8_t control_ = 0;
  std::uint8_t mode_ = 0;
  std::uint8_t start_[3] = {};
  std::uint8_t end_[3] = {};
  bool playing_ = false;
  std::uint32_t counter_ = 0;
  std::uint32_t frame_end_ = 0;
  std::uint64_t phase_ = 0;  // sample clock, in CPU cycles times the sample rate
  float left_ = 0;
  float right_ = 0;
};

}  // namespace player
