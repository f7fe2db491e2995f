// A small reader of the catalogue's file layouts, independent of the program's own loaders:
// it checks each rule as it goes and reports the first one broken.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace assets_test {

struct Colour {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Colour&, const Colour&) = default;
};

struct Picture {
  int width = 0, height = 0, bits = 0;
  std::vector<Colour> palette;  // empty for 24-bit pictures
  std::vector<Colour> pixels;   // rows top-down

  Colour at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
};

// Little-endian fields.
std::uint32_t u16(std::span<const std::uint8_t> b, std::size_t at);
std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at);

// Reads a BMP that keeps every layout rule of the catalogue (14 + 40-byte headers, no
// compression, bottom-up rows padded to 4 bytes, a full palette for indexed pictures, file
// length exactly headers + palette + rows); on a broken rule, `error` names it.
std::optional<Picture> read_bmp(std::span<const std::uint8_t> bytes, std::string& error);

// The samples of a two-chunk, 8-bit unsigned mono 44.1 kHz PCM WAVE file; `error` as above.
std::optional<std::vector<std::uint8_t>> read_wav(std::span<const std::uint8_t> bytes, std::string& error);

}  // namespace assets_test
