#include "bmp_file.h"
#include "little_endian.h"

#include <stdexcept>

namespace {

std::size_t row_stride(int width, int bits) {
  return ((static_cast<std::size_t>(width) * static_cast<std::size_t>(bits) + 31) / 32) * 4;
}

// The 40-byte information header; `stored_height` is doubled for icons (colour rows + mask rows).
void put_info_header(std::vector<std::uint8_t>& out, int width, int stored_height, int bits, std::uint32_t image_size,
                     std::uint32_t colours) {
  put32(out, 40);
  put32(out, static_cast<std::uint32_t>(width));
  put32(out, static_cast<std::uint32_t>(stored_height));  // positive: rows bottom-up
  put16(out, 1);
  put16(out, static_cast<std::uint32_t>(bits));
  put32(out, 0);  // no compression
  put32(out, image_size);
  put32(out, 2835);  // 72 dots per inch
  put32(out, 2835);
  put32(out, colours);
  put32(out, 0);
}

void put_palette(std::vector<std::uint8_t>& out, std::span<const Rgb> palette, std::size_t entries) {
  if (palette.size() > entries) throw std::logic_error("palette larger than the bit depth");
  for (std::size_t i = 0; i < entries; ++i) {
    const Rgb c = i < palette.size() ? palette[i] : Rgb{};
    out.push_back(c.b);
    out.push_back(c.g);
    out.push_back(c.r);
    out.push_back(0);
  }
}

void put_indexed_rows(std::vector<std::uint8_t>& out, const IndexedPicture& picture, int bits) {
  const std::size_t stride = row_stride(picture.width, bits);
  const unsigned limit = 1u << bits;
  for (int y = picture.height - 1; y >= 0; --y) {
    std::vector<std::uint8_t> row(stride, 0);
    for (int x = 0; x < picture.width; ++x) {
      const unsigned index = picture.at(x, y);
      if (index >= limit) throw std::logic_error("palette index beyond the bit depth");
      const std::size_t bit = static_cast<std::size_t>(x) * static_cast<std::size_t>(bits);
      row[bit / 8] |= static_cast<std::uint8_t>(index << (8 - bits - bit % 8));
    }
    out.insert(out.end(), row.begin(), row.end());
  }
}

void put_file_header(std::vector<std::uint8_t>& out, std::uint32_t file_size, std::uint32_t pixel_offset) {
  out.push_back('B');
  out.push_back('M');
  put32(out, file_size);
  put32(out, 0);
  put32(out, pixel_offset);
}

}  // namespace

std::vector<std::uint8_t> encode_bmp(const IndexedPicture& picture, int bits, std::span<const Rgb> palette) {
  if (bits != 1 && bits != 4 && bits != 8) throw std::logic_error("indexed bitmaps are 1, 4 or 8 bits");
  const std::size_t entries = std::size_t{1} << bits;
  const std::size_t image_size = row_stride(picture.width, bits) * static_cast<std::size_t>(picture.height);
  const std::size_t offset = 14 + 40 + entries * 4;
  std::vector<std::uint8_t> out;
  out.reserve(offset + image_size);
  put_file_header(out, static_cast<std::uint32_t>(offset + image_size), static_cast<std::uint32_t>(offset));
  put_info_header(out, picture.width, picture.height, bits, static_cast<std::uint32_t>(image_size),
                  static_cast<std::uint32_t>(entries));
  put_palette(out, palette, entries);
  put_indexed_rows(out, picture, bits);
  return out;
}

std::vector<std::uint8_t> encode_bmp(const RgbPicture& picture) {
  const std::size_t stride = row_stride(picture.width, 24);
  const std::size_t image_size = stride * static_cast<std::size_t>(picture.height);
  std::vector<std::uint8_t> out;
  out.reserve(54 + image_size);
  put_file_header(out, static_cast<std::uint32_t>(54 + image_size), 54);
  put_info_header(out, picture.width, picture.height, 24, static_cast<std::uint32_t>(image_size), 0);
  for (int y = picture.height - 1; y >= 0; --y) {
    std::size_t written = 0;
    for (int x = 0; x < picture.width; ++x) {
      const Rgb c = picture.at(x, y);
      out.push_back(c.b);
      out.push_back(c.g);
      out.push_back(c.r);
      written += 3;
    }
    for (; written < stride; ++written) out.push_back(0);
  }
  return out;
}

std::vector<std::uint8_t> encode_icon(const IndexedPicture& picture, std::span<const Rgb> palette,
                                      std::span<const bool> transparent) {
  const int w = picture.width, h = picture.height;
  const std::size_t colour_size = row_stride(w, 4) * static_cast<std::size_t>(h);
  const std::size_t mask_size = row_stride(w, 1) * static_cast<std::size_t>(h);
  const std::size_t image_size = 40 + 16 * 4 + colour_size + mask_size;

  std::vector<std::uint8_t> out;
  // ICONDIR: reserved, type 1 (icon), one image; then its 16-byte directory entry.
  put16(out, 0);
  put16(out, 1);
  put16(out, 1);
  out.push_back(static_cast<std::uint8_t>(w));
  out.push_back(static_cast<std::uint8_t>(h));
  out.push_back(16);  // colours
  out.push_back(0);
  put16(out, 1);  // planes
  put16(out, 4);  // bits per pixel
  put32(out, static_cast<std::uint32_t>(image_size));
  put32(out, 22);  // the image follows the directory

  // The image is a bitmap without file header, twice as high: colour rows, then mask rows.
  put_info_header(out, w, 2 * h, 4, static_cast<std::uint32_t>(colour_size + mask_size), 0);
  put_palette(out, palette, 16);
  put_indexed_rows(out, picture, 4);
  IndexedPicture mask(w, h);
  for (std::size_t i = 0; i < mask.pixels.size(); ++i) mask.pixels[i] = transparent[i] ? 1 : 0;
  put_indexed_rows(out, mask, 1);
  return out;
}
