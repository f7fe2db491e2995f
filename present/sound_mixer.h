// Mixes one-shot sound effects for an audio thread: one voice per sound, restarted when played again.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "wav.h"

namespace present {

class SoundMixer {
 public:
  static constexpr std::uint32_t output_rate = 44100;

  // Starts (or restarts from the beginning) the voice of `sound_id`.
  void play(std::int32_t sound_id, std::shared_ptr<const SoundData> sound);
  void stop(std::int32_t sound_id);
  void stop_all();
  bool playing(std::int32_t sound_id) const;

  // Called from the audio thread: writes `out.size()` mono samples at output_rate.
  void mix(std::span<std::int16_t> out);

 private:
  struct Voice {
    std::int32_t sound_id = 0;
    std::shared_ptr<const SoundData> sound;
    std::uint64_t position = 0;  // 32.32 fixed point, in source samples
    std::uint64_t step = 0;
  };
  mutable std::mutex lock_;
  std::vector<Voice> voices_;
};

}  // namespace present
