// RIFF WAVE reader for one-shot sound effects: PCM, 8-bit unsigned or 16-bit signed, 1-2 channels.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "io/checked.h"

namespace present {

struct SoundData {
  std::uint32_t sample_rate = 0;
  std::vector<std::int16_t> samples;  // mono, signed 16-bit, at sample_rate
};

io::Checked<SoundData> decode_wav(std::span<const std::uint8_t> bytes);

}  // namespace present
