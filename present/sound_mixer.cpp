#include "sound_mixer.h"

#include <algorithm>
#include <array>

namespace present {

void SoundMixer::play(std::int32_t sound_id, std::shared_ptr<const SoundData> sound) {
  if (!sound || sound->sample_rate == 0) return;
  const std::lock_guard guard(lock_);
  std::erase_if(voices_, [&](const Voice& v) { return v.sound_id == sound_id; });
  const std::uint64_t step = (std::uint64_t{sound->sample_rate} << 32) / output_rate;
  voices_.push_back({sound_id, std::move(sound), 0, step});
}

void SoundMixer::stop(std::int32_t sound_id) {
  const std::lock_guard guard(lock_);
  std::erase_if(voices_, [&](const Voice& v) { return v.sound_id == sound_id; });
}

void SoundMixer::stop_all() {
  const std::lock_guard guard(lock_);
  voices_.clear();
}

bool SoundMixer::playing(std::int32_t sound_id) const {
  const std::lock_guard guard(lock_);
  return std::any_of(voices_.begin(), voices_.end(), [&](const Voice& v) { return v.sound_id == sound_id; });
}

void SoundMixer::mix(std::span<std::int16_t> out) {
  // Accumulates in chunks on the stack: the audio thread never allocates.
  constexpr std::size_t chunk = 256;
  const std::lock_guard guard(lock_);
  for (std::size_t start = 0; start < out.size(); start += chunk) {
    const std::size_t n = std::min(chunk, out.size() - start);
    std::array<std::int32_t, chunk> acc{};
    for (Voice& v : voices_) {
      const auto& samples = v.sound->samples;
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t index = v.position >> 32;
        if (index >= samples.size()) break;
        acc[i] += samples[index];
        v.position += v.step;
      }
    }
    for (std::size_t i = 0; i < n; ++i) out[start + i] = static_cast<std::int16_t>(std::clamp(acc[i], -32768, 32767));
  }
  // Voices that ran out are dropped here; their shared data is released with them, which is
  // rare (once per sound played) and small.
  std::erase_if(voices_, [](const Voice& v) { return (v.position >> 32) >= v.sound->samples.size(); });
}

}  // namespace present
