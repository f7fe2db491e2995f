#include "bmp.h"

#include <array>

#include "io/byte_reader.h"

namespace present {
namespace {

using io::ByteReader;

constexpr std::size_t file_header_size = 14;

// Reads index `x` of a row packed at `bits` per pixel (1, 4 or 8), most significant bits first.
std::uint32_t packed_index(std::span<const std::uint8_t> row, std::int32_t x, unsigned bits) {
  const std::size_t bit = static_cast<std::size_t>(x) * bits;
  const unsigned shift = 8 - bits - static_cast<unsigned>(bit % 8);
  return (row[bit / 8] >> shift) & ((1u << bits) - 1);
}

}  // namespace

io::Checked<Picture> decode_bmp(std::span<const std::uint8_t> bytes) {
  using R = io::Checked<Picture>;
  ByteReader in(bytes, "bmp: truncated header");
  if (!in.tag("BM")) return R::fail("bmp: no BM signature");
  in.skip(8);  // file size and two reserved words: nothing depends on them
  const std::uint32_t pixel_offset = in.u32le();
  const std::uint32_t info_size = in.u32le();
  if (!in.ok()) return R::fail(in.error());
  // 40 is the classic header; the later 108/124-byte forms start with the same fields.
  if (info_size != 40 && info_size != 108 && info_size != 124) return R::fail("bmp: unsupported information header");
  if (!in.need(info_size - 4, "bmp: truncated information header")) return R::fail(in.error());

  const auto width = static_cast<std::int32_t>(in.u32le());
  const auto raw_height = static_cast<std::int32_t>(in.u32le());
  const std::uint16_t planes = in.u16le();
  const std::uint16_t bits = in.u16le();
  const std::uint32_t compression = in.u32le();
  in.skip(12);  // image size and resolution
  const std::uint32_t colours_used = in.u32le();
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
    const std::size_t palette_at = file_header_size + info_size;
    const char* const past_pixels = "bmp: palette past the pixel data";
    if (palette_at + palette_size * 4 > pixel_offset) return R::fail(past_pixels);
    in.seek(palette_at, past_pixels);
    for (std::size_t i = 0; i < palette_size; ++i) {
      const auto entry = in.bytes(4, past_pixels);  // blue, green, red, reserved
      if (!in.ok()) return R::fail(in.error());
      palette[i] = (std::uint32_t{entry[2]} << 16) | (std::uint32_t{entry[1]} << 8) | entry[0];
    }
  }

  // Rows are padded to whole 32-bit words; sizes are at most 32767 so this cannot overflow.
  const std::size_t stride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
  const std::size_t data_size = stride * static_cast<std::size_t>(height);
  const char* const past_end = "bmp: pixel data past end";
  in.seek(pixel_offset, past_end);
  const auto data = in.bytes(data_size, past_end);
  if (!in.ok()) return R::fail(in.error());

  Picture pic;
  pic.width = width;
  pic.height = height;
  pic.source_bits = bits;
  pic.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (std::int32_t y = 0; y < height; ++y) {
    const std::int32_t stored = top_down ? y : height - 1 - y;
    const auto row = data.subspan(static_cast<std::size_t>(stored) * stride, stride);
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
