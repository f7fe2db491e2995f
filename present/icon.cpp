#include "icon.h"

#include <algorithm>
#include <vector>

#include "bmp.h"
#include "byte_reader.h"

namespace present {

Decoded<Surface> decode_icon(std::span<const std::uint8_t> bytes) {
  using R = Decoded<Surface>;
  const ByteReader in(bytes);
  if (in.u16(0) != 0 || in.u16(2) != 1 || in.u16(4).value_or(0) == 0) return R::fail("ico: not an icon");
  const auto size = in.u32(6 + 8);
  const auto offset = in.u32(6 + 12);
  if (!size || !offset || !in.has(*offset, *size)) return R::fail("ico: image past end");
  const ByteReader image(in.slice(*offset, *size));
  // The image is a bitmap without its file header, twice as high: colours, then a 1-bit mask.
  const auto info_size = image.u32(0);
  const auto doubled_height = image.i32(8);
  const auto bits = image.u16(14);
  const auto colours_used = image.u32(32);
  if (info_size != 40u || !doubled_height || *doubled_height <= 0 || *doubled_height % 2 || !bits || !colours_used)
    return R::fail("ico: unsupported image header");
  const std::size_t palette = *bits <= 8 ? (*colours_used ? *colours_used : (std::size_t{1} << *bits)) : 0;
  if (palette > 256) return R::fail("ico: palette too large");

  // Give the colour part a file header and its true height, and let the bitmap reader check it.
  std::vector<std::uint8_t> bmp(14 + image.size());
  bmp[0] = 'B';
  bmp[1] = 'M';
  const std::uint32_t pixel_offset = 14 + 40 + static_cast<std::uint32_t>(palette) * 4;
  for (int i = 0; i < 4; ++i)
    bmp[10 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(pixel_offset >> (8 * i));
  const auto body = image.slice(0, image.size());
  std::copy(body.begin(), body.end(), bmp.begin() + 14);
  const std::int32_t height = *doubled_height / 2;
  for (int i = 0; i < 4; ++i) bmp[14 + 8 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(height >> (8 * i));
  auto decoded = decode_bmp(bmp);
  if (!decoded) return R::fail(decoded.error);
  const Picture& pic = *decoded.value;

  const std::size_t colour_stride = ((static_cast<std::size_t>(pic.width) * *bits + 31) / 32) * 4;
  const std::size_t mask_stride = ((static_cast<std::size_t>(pic.width) + 31) / 32) * 4;
  const std::size_t mask_at = pixel_offset - 14 + colour_stride * static_cast<std::size_t>(height);
  if (!image.has(mask_at, mask_stride * static_cast<std::size_t>(height))) return R::fail("ico: mask past end");
  Surface icon(pic.width, pic.height);
  for (std::int32_t y = 0; y < height; ++y) {
    const auto mask = image.slice(mask_at + mask_stride * static_cast<std::size_t>(height - 1 - y), mask_stride);
    for (std::int32_t x = 0; x < pic.width; ++x) {
      const bool transparent = (mask[static_cast<std::size_t>(x) / 8] >> (7 - x % 8)) & 1;
      icon.at(x, y) = pic.pixels[static_cast<std::size_t>(y * pic.width + x)] | (transparent ? 0 : 0xFF000000u);
    }
  }
  return R::ok(std::move(icon));
}

}  // namespace present
