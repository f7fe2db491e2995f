// The CPU compositor: 32-bit pictures and the few ways the program puts one onto another.
#pragma once
#include <cstdint>
#include <vector>

namespace present {

// A rectangle of 0xAARRGGBB pixels, top row first. On the back buffer AA means nothing; on a
// sprite it is 0xFF for pixels drawn and 0 for key-coloured ones.
struct Surface {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint32_t> pixels;

  Surface() = default;
  Surface(std::int32_t w, std::int32_t h, std::uint32_t fill = 0)
      : width(w), height(h), pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill) {}

  std::uint32_t& at(std::int32_t x, std::int32_t y) {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
  std::uint32_t at(std::int32_t x, std::int32_t y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
  std::uint32_t* row(std::int32_t y) { return &pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width)]; }
  const std::uint32_t* row(std::int32_t y) const {
    return &pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width)];
  }
};

// How a source pixel meets the target.
enum class Blend {
  opaque,  // every pixel replaces the target, alpha ignored
  keyed,   // pixels with alpha 0 are skipped, the rest replace the target
};

void fill(Surface& dst, std::uint32_t pixel);

// Fills columns x..x+w-1 and rows y..y+h-1 (w, h >= 0), clipped.
void fill_rect(Surface& dst, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::uint32_t pixel);

// Copies src 1:1 with its top-left corner at (x, y), clipped to dst.
void blit(Surface& dst, const Surface& src, std::int32_t x, std::int32_t y, Blend blend);

// Source-over with a global opacity: out = (src*a + dst*(255-a) + 127) / 255 per channel, for
// every source pixel whose alpha is not 0.
void blit_alpha(Surface& dst, const Surface& src, std::int32_t x, std::int32_t y, std::uint8_t alpha);

// Copies the rectangle (x, y, w, h) of src into a new w x h surface; parts outside src stay
// `outside`.
Surface cut(const Surface& src, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
            std::uint32_t outside = 0);

// Rescales the whole of src onto w x h: bilinear (pixel centres aligned) along an axis that grows,
// area average along one that shrinks. Alpha is carried through as a fourth channel.
Surface rescale_smooth(const Surface& src, std::int32_t w, std::int32_t h);
Surface rescale_nearest(const Surface& src, std::int32_t w, std::int32_t h);

}  // namespace present
