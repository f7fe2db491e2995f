// The frame-rate rule: after presenting, hold the frame until a period of 1/(fps+1) s has passed
// since the previous one, unless the vertical-blank wait already paces at that rate.
#pragma once
#include <cstdint>

namespace present {

struct FramePacing {
  std::int32_t frame_rate = 0;    // 0: no pacing
  std::int32_t frame_period = 0;  // counter ticks per frame
  std::uint64_t last_flip_time = 0;

  // fps + 1 so that 60 never holds frames back on a 60 Hz display; fps <= -1 would divide by
  // zero or give a negative period, so it turns pacing off instead.
  void set_rate(std::int32_t fps, std::uint64_t counter_frequency) {
    frame_rate = fps;
    frame_period = fps < 0 ? 0 : static_cast<std::int32_t>(counter_frequency / (static_cast<std::uint64_t>(fps) + 1));
    last_flip_time = 0;
  }

  bool waits(std::int32_t screen_refresh, bool vsync_confirmed) const {
    if (frame_rate <= 0) return false;
    return frame_rate != screen_refresh || !vsync_confirmed;
  }

  // The counter value the wait must pass (strictly greater).
  std::uint64_t deadline() const { return last_flip_time + static_cast<std::uint64_t>(frame_period); }

  // What to wait for when the counter reads `now`: past the deadline, but never more than one
  // period ahead. A counter that went back (a clock set back, a machine resumed) would otherwise
  // hold the frame until it caught up; with a counter that only goes forward this is the deadline.
  std::uint64_t wait_target(std::uint64_t now) const {
    const std::uint64_t latest = now + static_cast<std::uint64_t>(frame_period);
    return (deadline() < latest ? deadline() : latest) + 1;
  }
};

}  // namespace present
