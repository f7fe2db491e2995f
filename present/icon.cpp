#include "icon.h"

#include <algorithm>
#include <vector>

#include "bmp.h"
#include "io/byte_reader.h"

namespace present {

using io::ByteReader;

io::Checked<Surface> decode_icon(std::span<const std::uint8_t> bytes) {
  using R = io::Checked<Surface>;
  ByteReader in(bytes, "ico: not an icon");
  const std::uint16_t reserved = in.u16le();
  const std::uint16_t type = in.u16le();
  const std::uint16_t count = in.u16le();
  if (!in.ok() || reserved != 0 || type != 1 || count == 0) return R::fail("ico: not an icon");
  // The first directory entry: size and offset of its image follow width, height, colours and hot spot.
  const char* const past_end = "ico: image past end";
  in.skip(8, past_end);
  const std::uint32_t size = in.u32le();
  const std::uint32_t offset = in.u32le();
  in.seek(offset, past_end);
  const auto image_bytes = in.bytes(size, past_end);
  if (!in.ok()) return R::fail(past_end);

  // The image is a bitmap without its file header, twice as high: colours, then a 1-bit mask.
  ByteReader image(image_bytes);
  const std::uint32_t info_size = image.u32le();
  image.skip(4);  // width
  const auto doubled_height = static_cast<std::int32_t>(image.u32le());
  image.skip(2);  // planes
  const std::uint16_t bits = image.u16le();
  image.skip(16);  // compression, image size, resolution
  const std::uint32_t colours_used = image.u32le();
  if (!image.ok() || info_size != 40 || doubled_height <= 0 || doubled_height % 2)
    return R::fail("ico: unsupported image header");
  const std::size_t palette = bits <= 8 ? (colours_used ? colours_used : (std::size_t{1} << bits)) : 0;
  if (palette > 256) return R::fail("ico: palette too large");

  // Give the colour part a file header and its true height, and let the bitmap reader check it.
  std::vector<std::uint8_t> bmp(14 + image_bytes.size());
  bmp[0] = 'B';
  bmp[1] = 'M';
  const std::uint32_t pixel_offset = 14 + 40 + static_cast<std::uint32_t>(palette) * 4;
  for (int i = 0; i < 4; ++i)
    bmp[10 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(pixel_offset >> (8 * i));
  std::copy(image_bytes.begin(), image_bytes.end(), bmp.begin() + 14);
  const std::int32_t height = doubled_height / 2;
  for (int i = 0; i < 4; ++i) bmp[14 + 8 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(height >> (8 * i));
  auto decoded = decode_bmp(bmp);
  if (!decoded) return R::fail(decoded.error);
  const Picture& pic = *decoded.value;

  const std::size_t colour_stride = ((static_cast<std::size_t>(pic.width) * bits + 31) / 32) * 4;
  const std::size_t mask_stride = ((static_cast<std::size_t>(pic.width) + 31) / 32) * 4;
  const std::size_t mask_at = pixel_offset - 14 + colour_stride * static_cast<std::size_t>(height);
  const char* const mask_past_end = "ico: mask past end";
  image.seek(mask_at, mask_past_end);
  const auto mask = image.bytes(mask_stride * static_cast<std::size_t>(height), mask_past_end);
  if (!image.ok()) return R::fail(image.error());
  Surface icon(pic.width, pic.height);
  for (std::int32_t y = 0; y < height; ++y) {
    const auto row = mask.subspan(mask_stride * static_cast<std::size_t>(height - 1 - y), mask_stride);
    for (std::int32_t x = 0; x < pic.width; ++x) {
      const bool transparent = (row[static_cast<std::size_t>(x) / 8] >> (7 - x % 8)) & 1;
      icon.at(x, y) = pic.pixels[static_cast<std::size_t>(y * pic.width + x)] | (transparent ? 0 : 0xFF000000u);
    }
  }
  return R::ok(std::move(icon));
}

}  // namespace present
