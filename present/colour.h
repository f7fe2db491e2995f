// Colours as the program names them and as the back buffer stores them.
#pragma once
#include <cstdint>

namespace present {

// The program's colour value: red + green*256 + blue*65536 (only the low 24 bits count).
using Colour = std::int32_t;

constexpr Colour rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<Colour>(r | (g << 8) | (b << 16));
}

// Back-buffer and sprite pixels are 0xAARRGGBB; the back buffer ignores AA.
constexpr std::uint32_t pixel_from_colour(Colour c) {
  const auto v = static_cast<std::uint32_t>(c);
  return ((v & 0xFFu) << 16) | (v & 0xFF00u) | ((v >> 16) & 0xFFu);
}

constexpr Colour colour_from_pixel(std::uint32_t p) {
  return static_cast<Colour>(((p >> 16) & 0xFFu) | (p & 0xFF00u) | ((p & 0xFFu) << 16));
}

constexpr std::uint32_t rgb_of(std::uint32_t p) { return p & 0x00FFFFFFu; }

}  // namespace present
