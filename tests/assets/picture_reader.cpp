/*
 * Decodes BMP and WAVE blocks held in memory into plain colours and samples, refusing whatever
 * departs from one fixed layout. Both readers fetch header fields through the bounds-checked `u16`
 * and `u32`, and return an empty optional with the reason in `error` at the first mismatch. The
 * checks run before any pixel or sample is copied, and the exact length check among them is what
 * lets the copying index the bytes directly. On success `error` is left as it was.
 */
#include "picture_reader.h"

#include <cstring>

namespace assets_test {

// A field that runs past the end reads as 0 instead of touching memory outside the span, so a
// caller must rule out short input wherever 0 would be acceptable.
std::uint32_t u16(std::span<const std::uint8_t> b, std::size_t at) {
  return at + 2 <= b.size() ? b[at] | (b[at + 1] << 8) : 0;
}

std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
  return at + 4 <= b.size() ? u16(b, at) | (u16(b, at + 2) << 16) : 0;
}

std::optional<Picture> read_bmp(std::span<const std::uint8_t> bytes, std::string& error) {
  auto fail = [&error](const char* why) {
    error = why;
    return std::optional<Picture>{};
  };
  // 54 bytes cover both headers, so every header field read below is really present.
  if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return fail("no BM file header");
  if (u32(bytes, 2) != bytes.size()) return fail("recorded file size differs from block size");
  if (u32(bytes, 14) != 40) return fail("information header is not 40 bytes");
  const auto width = static_cast<std::int32_t>(u32(bytes, 18));
  // A negative height marks rows stored top-down; the signed cast makes it fail the check below
  // instead of passing as a huge height.
  const auto height = static_cast<std::int32_t>(u32(bytes, 22));
  if (width <= 0) return fail("width not positive");
  if (height <= 0) return fail("rows not stored bottom-up");
  if (u16(bytes, 26) != 1) return fail("planes not 1");
  const int bits = static_cast<int>(u16(bytes, 28));
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return fail("unexpected bit depth");
  if (u32(bytes, 30) != 0) return fail("compressed");

  Picture p;
  p.width = width;
  p.height = height;
  p.bits = bits;
  const std::size_t entries = bits == 24 ? 0 : std::size_t{1} << bits;
  // A recorded count of 0 stands for the full palette of that depth, so it is accepted as well as
  // the exact number.
  const std::uint32_t used = u32(bytes, 46);
  if (entries != 0 && used != 0 && used != entries) return fail("palette not full");
  const std::size_t offset = 54 + entries * 4;
  if (u32(bytes, 10) != offset) return fail("pixels do not follow the palette directly");
  // Rows are padded to whole 32-bit words: 159 pixels of 4 bits are 636 bits, which round up to 20
  // words, or 80 bytes.
  const std::size_t stride = (static_cast<std::size_t>(width) * static_cast<std::size_t>(bits) + 31) / 32 * 4;
  if (bytes.size() != offset + stride * static_cast<std::size_t>(height))
    return fail("file length is not headers + palette + rows");

  for (std::size_t i = 0; i < entries; ++i) {
    const std::size_t at = 54 + 4 * i;
    // Palette entries are stored blue, green, red and an unused byte, so the order is reversed
    // here.
    p.palette.push_back({bytes[at + 2], bytes[at + 1], bytes[at]});
  }
  p.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    // The last stored row is the top of the picture; y = 0 reads row `height - 1`.
    const std::size_t row = offset + static_cast<std::size_t>(height - 1 - y) * stride;
    for (int x = 0; x < width; ++x) {
      Colour c;
      if (bits == 24) {
        const std::size_t at = row + static_cast<std::size_t>(x) * 3;
        c = {bytes[at + 2], bytes[at + 1], bytes[at]};
      } else {
        const std::size_t bit = static_cast<std::size_t>(x) * static_cast<std::size_t>(bits);
        // The leftmost pixel sits in the highest bits of a byte. At 1 bit, x = 10 is in byte 1,
        // shifted right by 8 - 1 - 2 = 5. The masked index always has an entry because the palette
        // is full.
        const unsigned index = (bytes[row + bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        c = p.palette[index];
      }
      p.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] = c;
    }
  }
  return p;
}

std::optional<std::vector<std::uint8_t>> read_wav(std::span<const std::uint8_t> bytes, std::string& error) {
  auto fail = [&error](const char* why) {
    error = why;
    return std::optional<std::vector<std::uint8_t>>{};
  };
  auto tag = [&bytes](std::size_t at, const char* t) {
    return at + 4 <= bytes.size() && std::memcmp(bytes.data() + at, t, 4) == 0;
  };
  if (!tag(0, "RIFF") || !tag(8, "WAVE")) return fail("not RIFF WAVE");
  // The tag at 8 has already proved at least 12 bytes, so the subtraction can't wrap.
  if (u32(bytes, 4) != bytes.size() - 8) return fail("RIFF size is not the block size");
  if (!tag(12, "fmt ") || u32(bytes, 16) != 16) return fail("first chunk is not a 16-byte fmt chunk");
  if (u16(bytes, 20) != 1 || u16(bytes, 22) != 1) return fail("not PCM mono");
  if (u32(bytes, 24) != 44100 || u32(bytes, 28) != 44100) return fail("not 44,100 samples and bytes a second");
  if (u16(bytes, 32) != 1 || u16(bytes, 34) != 8) return fail("not 8-bit with block alignment 1");
  if (!tag(36, "data")) return fail("second chunk is not data");
  const std::uint32_t size = u32(bytes, 40);
  // The samples must run from byte 44 exactly to the end, so a later chunk or a pad byte after an
  // odd count is refused.
  if (bytes.size() != 44 + std::size_t{size}) return fail("data chunk does not end the file exactly");
  return std::vector<std::uint8_t>(bytes.begin() + 44, bytes.end());
}

}  // namespace assets_test
