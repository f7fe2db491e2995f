// Windows bitmap reader: uncompressed 1, 4, 8, 24 and 32 bits per pixel, either row order.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "io/checked.h"

namespace present {

inline constexpr std::int32_t max_picture_side = 32767;

struct Picture {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint16_t source_bits = 0;      // bits per pixel of the file it came from
  std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, top row first
};

io::Checked<Picture> decode_bmp(std::span<const std::uint8_t> bytes);

}  // namespace present
