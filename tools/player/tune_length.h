// How long the tools play a subtune: the length asked for, else the tune's own (TIME or FRMS),
// else a fallback; a tagged length is capped like an asked one, since a header may say anything.
#pragma once

#include "player/sndh.h"

namespace tools {

inline constexpr double max_seconds = 3600;  // one hour: the longest render, asked for or tagged

struct TuneLength {
  double seconds = 0;   // 0 only when the fallback is 0 (play until stopped)
  bool capped = false;  // the tune's own length was over max_seconds
  bool tagged = false;  // it came from the tune's header
};

// `asked` > 0 wins (callers check it is within max_seconds); `fallback` is for untagged tunes.
TuneLength tune_length(const player::SndhInfo& info, int subsong, double asked, double fallback);

}  // namespace tools
