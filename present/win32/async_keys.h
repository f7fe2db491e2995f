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
  // as both.
  void poll(std::vector<SystemEvent>& out);
  // Forgets what was seen: the program's own windows report keys again.
  void forget() { down_.fill(false); }

 private:
  std::array<bool, 256> down_{};
};

}  // namespace present
