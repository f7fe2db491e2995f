// The small services of the sequences besides drawing: sleeps, the millisecond tick by which
// timed waits are measured, and random integers.
#include "layer.h"

namespace present {

void Layer::delay_ms(std::uint32_t ms) { platform_.sleep_ms(ms); }

std::uint32_t Layer::tick_count() { return platform_.ticks_ms(); }

std::int32_t Layer::random_int(std::int32_t max) {
  if (!random_.seeded()) random_.seed(platform_.random_seed());
  const std::uint32_t r = random_.next_word();
  return RandomSource::map_to_range(r, max);
}

}  // namespace present
