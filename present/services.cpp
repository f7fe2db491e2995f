// Sleeps, the millisecond tick, random integers and one-shot sound effects.
#include "layer.h"
#include "wav.h"

namespace present {

// The wait and the clock both come from the platform, so its implementation decides their
// resolution.
void Layer::delay_ms(std::uint32_t ms) { platform_.sleep_ms(ms); }

std::uint32_t Layer::tick_count() { return platform_.ticks_ms(); }

std::int32_t Layer::random_int(std::int32_t max) {
  // Seeding waits for the first draw; later draws continue the same sequence.
  if (!random_.seeded()) random_.seed(platform_.random_seed());
  const std::uint32_t r = random_.next_word();
  return RandomSource::map_to_range(r, max);
}

std::int32_t Layer::init_sound() {
  if (!sound_open_) sound_open_ = platform_.open_audio(mixer_);
  return sound_open_ ? 1 : 0;
}

std::int32_t Layer::load_sound(std::int32_t id, Bytes wav) {
  // An id being reloaded loses its old sound before the checks below, so a failed load leaves it
  // empty.
  if (id != fresh_id) {
    mixer_.stop(id);
    sounds_.release(id);
  }
  if (!sound_open_ || wav.empty()) return 0;
  auto decoded = decode_wav(wav);
  if (!decoded) return 0;
  const std::int32_t used = sounds_.put(id, std::make_shared<const SoundData>(std::move(*decoded.value)));
  // For fresh_id the caller needs the id that put chose; otherwise 1 reports success.
  return id == fresh_id ? used : 1;
}

std::int32_t Layer::play_sound(std::int32_t id) {
  const auto* sound = sounds_.find(id);
  if (!sound || !sound_open_) return 0;
  mixer_.play(id, *sound);
  return 1;
}

}  // namespace present
