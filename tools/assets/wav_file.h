// Sounds as 8-bit unsigned mono PCM at 44,100 Hz, written as a two-chunk RIFF WAVE file.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

constexpr int sample_rate = 44100;

std::vector<std::uint8_t> encode_wav(std::span<const std::uint8_t> samples);
