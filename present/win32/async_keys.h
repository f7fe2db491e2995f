// The system-wide key state: keys the program asks about count while none of its windows has the
// keyboard too, as GetAsyncKeyState reports them. While one of its windows has the keyboard, its
// key messages tell everything and this watch stays quiet.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "present/platform.h"

namespace present {

class AsyncKeyWatch {
 public:
  // Reports the watched keys that went down or up since the last look; a tap between two looks
  // as both. Looks at most once per `min_interval_ms` of `now_ms` (a millisecond tick): the
  // layer pumps several times a frame, and the tap bit keeps what happens in between.
  void poll(std::uint32_t now_ms, std::vector<SystemEvent>& out);
  static constexpr std::uint32_t min_interval_ms = 10;
  // Forgets what was seen: the program's own windows report keys again.
  void forget() { down_.fill(false); }

 private:
  std::array<bool, 256> down_{};
  std::uint32_t last_look_ms_ = 0;
  bool looked_ = false;
};

}  // namespace present
