// Whether presents that claim to wait for the vertical blank really do. A driver may accept a
// present interval of one and not wait (software renderers do), and the program would then run
// unpaced; that shows as presents coming faster than the display refreshes. Until the first
// second of presents disproves it, the claim stands.
#pragma once
#include <cstdint>

namespace present {

class VsyncProof {
 public:
  // About a second at 60 Hz: the first few presents may return at once, while the device queues
  // frames ahead, so a short count would see a waiting device as one that does not wait.
  static constexpr std::int32_t presents_measured = 60;

  // A present done when the counter read `now` (`frequency` ticks a second), on a display that
  // refreshes `refresh_hz` times a second (0 or 1: unknown, nothing is measured).
  void presented(std::uint64_t now, std::uint64_t frequency, std::int32_t refresh_hz) {
    if (disproved_ || presents_ >= presents_measured || refresh_hz <= 1) return;
    if (presents_++ == 0) {
      first_ = now;
      return;
    }
    if (presents_ < presents_measured) return;
    // Waiting presents take at least a refresh each; a quarter less leaves room for the frames
    // queued ahead and for the counter's and the display's rates differing a little.
    const std::uint64_t refreshes = (presents_measured - 1) * frequency / static_cast<std::uint64_t>(refresh_hz);
    disproved_ = (now - first_) * 4 < refreshes * 3;
  }
  bool disproved() const { return disproved_; }

 private:
  std::uint64_t first_ = 0;
  std::int32_t presents_ = 0;
  bool disproved_ = false;
};

}  // namespace present
