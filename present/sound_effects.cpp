// One-shot sound effects played from WAV data held in memory, under ids the program chooses.
#include "layer.h"
#include "wav.h"

namespace present {

std::int32_t Layer::init_sound() {
  if (!sound_open_) sound_open_ = platform_.open_audio(mixer_);
  return sound_open_ ? 1 : 0;
}

std::int32_t Layer::load_sound(std::int32_t id, Bytes wav) {
  if (id != fresh_id) {
    mixer_.stop(id);
    sounds_.release(id);
  }
  if (!sound_open_ || wav.empty()) return 0;
  auto decoded = decode_wav(wav);
  if (!decoded) return 0;
  const std::int32_t used = sounds_.put(id, std::make_shared<const SoundData>(std::move(*decoded.value)));
  return id == fresh_id ? used : 1;
}

std::int32_t Layer::play_sound(std::int32_t id) {
  const auto* sound = sounds_.find(id);
  if (!sound || !sound_open_) return 0;
  mixer_.play(id, *sound);
  return 1;
}

}  // namespace present
