#include "tune_length.h"

namespace tools {

TuneLength tune_length(const player::SndhInfo& info, int subsong, double asked, double fallback) {
  TuneLength l;
  if (asked > 0) {
    l.seconds = asked;
    return l;
  }
  const double tagged = info.duration(subsong);
  if (!(tagged > 0)) {
    l.seconds = fallback;
    return l;
  }
  l.tagged = true;
  l.capped = tagged > max_seconds;
  l.seconds = l.capped ? max_seconds : tagged;
  return l;
}

}  // namespace tools
