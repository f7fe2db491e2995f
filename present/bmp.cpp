#include "bmp.h"

#include <array>

#include "byte_reader.h"

namespace present {
namespace {

constexpr std::size_t file_header_size = 14;

// Reads index `x` of a row packed at `bits` per pixel (1, 4 or 8), most significant bits first.
std::uint32_t packed_index(std::span<const std::uint8_t> row, std::int32_t x, unsigned bits) {
  const std::size_t bit = static_cast<std::size_t>(x) * bits;
  const unsigned shift = 8 - bits - static_cast<unsigned>(bit % 8);
  return (row[bit / 8] >> shift) & ((1u << bits) - 1);
}

}  // namespace

Decoded<Picture> decode_bmp(std::span<const std::uint8_t> bytes) {
  using R = Decoded<Picture>;
  const ByteReader in(bytes);
  if (!in.tag_is(0, "BM")) return R::fail("bmp: no BM signature");
  const auto pixel_offset = in.u32(10);
  const auto info_size = in.u32(14);
  if (!pixel_offset || !info_size) return R::fail("bmp: truncated header");
  // 40 is the classic header; the later 108/124-byte forms start with the same fields.
  if (*info_size != 40 && *info_size != 108 && *info_size != 124) return R::fail("bmp: unsupported information header");
  if (!in.has(file_header_size, *info_size)) return R::fail("bmp: truncated information header");

  const std::int32_t width = *in.i32(18);
  const std::int32_t raw_height = *in.i32(22);
  const std::uint16_t planes = *in.u16(26);
  const std::uint16_t bits = *in.u16(28);
  const std::uint32_t compression = *in.u32(30);
  const std::uint32_t colours_used = *in.u32(46);
  if (planes != 1) return R::fail("bmp: planes must be 1");
  if (compression != 0) return R::fail("bmp: compressed pictures are not supported");
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
    return R::fail("bmp: unsupported bits per pixel");
  // Negative heights mean top-down rows; INT32_MIN has no positive counterpart.
  if (width <= 0 || raw_height == 0 || raw_height == INT32_MIN) return R::fail("bmp: bad size");
  const bool top_down = raw_height < 0;
  const std::int32_t height = top_down ? -raw_height : raw_height;
  if (width > max_picture_side || height > max_picture_side) return R::fail("bmp: too large");

  std::array<std::uint32_t, 256> palette{};
  std::size_t palette_size = 0;
  if (bits <= 8) {
    const std::size_t full = std::size_t{1} << bits;
    palette_size = colours_used == 0 ? full : colours_used;
    if (palette_size > full) return R::fail("bmp: palette larger than the bit depth allows");
    const std::size_t palette_at = file_header_size + *info_size;
    if (!in.has(palette_at, palette_size * 4) || palette_at + palette_size * 4 > *pixel_offset)
      return R::fail("bmp: palette past the pixel data");
    for (std::size_t i = 0; i < palette_size; ++i) {
      const auto entry = in.slice(palette_at + i * 4, 4);  // blue, green, red, reserved
      palette[i] = (std::uint32_t{entry[2]} << 16) | (std::uint32_t{entry[1]} << 8) | entry[0];
    }
  }

  // Rows are padded to whole 32-bit words; sizes are at most 32767 so this cannot overflow.
  const std::size_t stride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
  const std::size_t data_size = stride * static_cast<std::size_t>(height);
  if (!in.has(*pixel_offset, data_size)) return R::fail("bmp: pixel data past end");

  Picture pic;
  pic.width = width;
  pic.height = height;
  pic.source_bits = bits;
  pic.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (std::int32_t y = 0; y < height; ++y) {
    const std::int32_t stored = top_down ? y : height - 1 - y;
    const auto row = in.slice(*pixel_offset + static_cast<std::size_t>(stored) * stride, stride);
    std::uint32_t* out = &pic.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width)];
    for (std::int32_t x = 0; x < width; ++x) {
      if (bits <= 8) {
        const std::uint32_t index = packed_index(row, x, bits);
        if (index >= palette_size) return R::fail("bmp: palette index out of range");
        out[x] = palette[index];
      } else {
        const std::size_t at = static_cast<std::size_t>(x) * (bits / 8);
        out[x] = (std::uint32_t{row[at + 2]} << 16) | (std::uint32_t{row[at + 1]} << 8) | row[at];
      }
    }
  }
  return R::ok(std::move(pic));
}

}  // namespace present
