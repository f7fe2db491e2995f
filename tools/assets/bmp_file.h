// Pictures in memory and their encoding as uncompressed, bottom-up Windows bitmaps and icons.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Palette indices, one byte a pixel, rows top-down.
struct IndexedPicture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;

  IndexedPicture(int w, int h, std::uint8_t fill = 0)
      : width(w), height(h), pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill) {}
  std::uint8_t& at(int x, int y) {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
  std::uint8_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
};

// Colours, rows top-down.
struct RgbPicture {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;

  RgbPicture(int w, int h, Rgb fill = {})
      : width(w), height(h), pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill) {}
  Rgb& at(int x, int y) {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
  Rgb at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
};

// bits is 1, 4 or 8; the palette is padded with black to the full 2^bits entries, as every
// indexed asset carries a full palette.
std::vector<std::uint8_t> encode_bmp(const IndexedPicture& picture, int bits, std::span<const Rgb> palette);
std::vector<std::uint8_t> encode_bmp(const RgbPicture& picture);

// A one-image 4-bit icon file; `transparent` marks the pixels of the AND mask.
std::vector<std::uint8_t> encode_icon(const IndexedPicture& picture, std::span<const Rgb> palette,
                                      std::span<const bool> transparent);
