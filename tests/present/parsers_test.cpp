// The BMP and WAV readers: every supported form decodes, every lying or short block is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "fixtures.h"
#include "present/bmp.h"
#include "present/icon.h"
#include "present/wav.h"

using present::decode_bmp;
using present::decode_wav;

namespace {

using Bytes = std::vector<std::uint8_t>;

// One row of a size-cap table: a block at a reader's limit, or one step past it.
struct Limit {
  // Printed when a row fails, so it names the boundary being probed.
  const char* name;
  Bytes block;
  // Matched against the decoder's error as exact text, so rewording a message in a reader breaks
  // the rows that quote it.
  const char* refusal;  // nullptr: the block decodes
};

// Runs one table against any of the three decoders; a template because the result types differ
// while each converts to bool and carries an error. The checks are EXPECT rather than ASSERT, so
// one failing row still lets the remaining rows run.
template <typename Decode>
void expect_limits(const std::vector<Limit>& rows, Decode decode) {
  for (const Limit& row : rows) {
    const auto decoded = decode(row.block);
    if (row.refusal == nullptr) {
      EXPECT_TRUE(decoded) << row.name << ": " << decoded.error;
    } else {
      EXPECT_FALSE(decoded) << row.name;
      // Comparing the message proves the block was refused by the check under test. Many one-past
      // blocks break a second rule too, and a plain refusal would pass for the wrong reason.
      EXPECT_EQ(decoded.error, row.refusal) << row.name;
    }
  }
}

// Overwrites the 32-bit field at byte offset `at`. The block is taken by value, so a shared good
// block can be patched again in the next row.
Bytes patched32(Bytes b, std::size_t at, std::uint32_t v) {
  fixtures::put32(b, at, v);
  return b;
}
// Drops bytes from the end of a copy. `bytes_less` must not exceed the block size: the subtraction
// is unsigned and would wrap to an enormous length.
Bytes cut(Bytes b, std::size_t bytes_less) {
  b.resize(b.size() - bytes_less);
  return b;
}

// One pixel format to round-trip. The palette stays empty for 24 and 32 bits, where a pixel holds
// its colour directly.
struct BmpForm {
  const char* name;
  std::uint16_t bits;
  std::vector<std::uint32_t> palette;
};

TEST(Bmp, DecodesEveryDepthTopRowFirst) {
  // A 3x2 picture whose top row differs from its bottom row, so row order shows.
  const std::vector<BmpForm> forms = {
      {"1-bit", 1, {0x000000, 0xFFFFFF}},
      {"4-bit", 4, {0x000000, 0xFFFFFF, 0x123456}},
      {"8-bit", 8, {0x000000, 0xFFFFFF, 0x123456}},
      {"24-bit", 24, {}},
      {"32-bit", 32, {}},
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(form.name);
    // Up to 8 bits a pixel is a palette index, above that it is a colour. Index row {1, 0, 1}
    // therefore decodes to white, black, white, and the direct-colour row starts with the same
    // white and black, which lets one set of expectations serve all the depths.
    const bool indexed = form.bits <= 8;
    const std::vector<std::uint32_t> top =
        indexed ? std::vector<std::uint32_t>{1, 0, 1} : std::vector<std::uint32_t>{0xFFFFFF, 0x000000, 0x123456};
    std::vector<std::uint32_t> pixels = top;
    // The bottom row is black throughout. BMP stores it first, so a reader that kept file order
    // would put black in pixels[0] and fail the white check below.
    pixels.insert(pixels.end(), {0, 0, 0});
    const auto decoded = decode_bmp(fixtures::bmp(3, 2, form.bits, pixels, form.palette));
    // ASSERT leaves the test here on failure, because the next line dereferences the value.
    ASSERT_TRUE(decoded) << decoded.error;
    const auto& pic = *decoded.value;
    EXPECT_EQ(pic.width, 3);
    EXPECT_EQ(pic.height, 2);
    EXPECT_EQ(pic.source_bits, form.bits);
    EXPECT_EQ(pic.pixels[0], 0xFFFFFFu);
    EXPECT_EQ(pic.pixels[1], 0x000000u);
    // Index 3 is the first pixel of the second row at width 3, with no row padding in the decoded
    // picture. In the file a 24-bit row takes 9 bytes padded to 12.
    EXPECT_EQ(pic.pixels[3], 0x000000u);
  }
}

TEST(Bmp, RefusesBadBlocks) {
  // The offsets below rely on this layout: 14 bytes of file header, 40 of information header, two
  // 4-byte palette entries at 54, pixels from 62. Byte 62 set to 0x23 thus holds indices 2 and 3,
  // both outside a two-colour palette, and a pixel offset of 56 lands inside the palette.
  const auto good = fixtures::bmp(4, 4, 4, std::vector<std::uint32_t>(16, 1), {0, 0xFFFFFF});
  // The undamaged block must decode, otherwise every refusal below would prove nothing about its
  // own damage.
  ASSERT_TRUE(decode_bmp(good));
  struct Case {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> damage;
  };
  // Each entry damages the good block in place. Height 0x80000000 is the one negative height that
  // has no positive 32-bit counterpart, so negating it to get a row count would overflow. The
  // 30000 by 30000 case keeps each side under the 32767 limit, so the per-side cap does not
  // explain its refusal.
  const std::vector<Case> cases = {
      {"empty", [](auto& b) { b.clear(); }},
      {"signature", [](auto& b) { b[1] = 'A'; }},
      {"truncated header", [](auto& b) { b.resize(30); }},
      {"truncated pixels", [](auto& b) { b.resize(b.size() - 1); }},
      {"pixel offset past end", [](auto& b) { fixtures::put32(b, 10, 0x7FFFFFF0); }},
      {"pixel offset overlaps palette", [](auto& b) { fixtures::put32(b, 10, 56); }},
      {"width zero", [](auto& b) { fixtures::put32(b, 18, 0); }},
      {"width negative", [](auto& b) { fixtures::put32(b, 18, 0xFFFFFFFC); }},
      {"height zero", [](auto& b) { fixtures::put32(b, 22, 0); }},
      {"height INT32_MIN", [](auto& b) { fixtures::put32(b, 22, 0x80000000); }},
      {"too wide", [](auto& b) { fixtures::put32(b, 18, 32768); }},
      {"huge both sides", [](auto& b) { fixtures::put32(b, 18, 30000), fixtures::put32(b, 22, 30000); }},
      {"compressed", [](auto& b) { fixtures::put32(b, 30, 2); }},
      {"bits 16", [](auto& b) { fixtures::put16(b, 28, 16); }},
      {"planes", [](auto& b) { fixtures::put16(b, 26, 2); }},
      {"info header size", [](auto& b) { fixtures::put32(b, 14, 12); }},
      {"palette larger than depth", [](auto& b) { fixtures::put32(b, 46, 17); }},
      {"palette index beyond palette", [](auto& b) { b[62] = 0x23; }},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case keeps the damage from adding up.
    auto bytes = good;
    c.damage(bytes);
    const auto decoded = decode_bmp(bytes);
    EXPECT_FALSE(decoded) << c.name;
    // Only the presence of a message matters here; the exact texts are checked by the size-cap
    // test.
    EXPECT_FALSE(decoded.error.empty()) << c.name;
  }
}

TEST(Bmp, AcceptsTopDownRows) {
  auto bytes = fixtures::bmp(1, 2, 24, {0xAAAAAA, 0x555555});
  // Stored bottom-up: flipping the sign of the height makes the stored first row the top one.
  fixtures::put32(bytes, 22, static_cast<std::uint32_t>(-2));
  const auto decoded = decode_bmp(bytes);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded.value->pixels[0], 0x555555u);
}

TEST(Bmp, SizeCapsAtTheLimitAndOnePast) {
  const std::vector<std::uint32_t> black_white = {0x000000, 0xFFFFFF};
  // At 1 bit a row of 32767 pixels fills 4096 bytes, and so does one of 32768. Raising the width
  // by one therefore still leaves enough pixel data, and only the cap can refuse it. The tall
  // block has no such slack: its extra row is missing, so the expected text also shows that the
  // cap is tested before the data length.
  const auto wide = fixtures::bmp(32767, 1, 1, std::vector<std::uint32_t>(32767, 1), black_white);
  const auto tall = fixtures::bmp(1, 32767, 1, std::vector<std::uint32_t>(32767, 1), black_white);
  const auto small = fixtures::bmp(2, 2, 4, {0, 1, 1, 0}, black_white);
  // First byte after the headers and two palette entries: 14 + 40 + 8 = 62. An offset of 61 makes
  // the palette overlap the pixels by one byte.
  const std::size_t small_pixels = 14 + 40 + 2 * 4;
  // Builds a block with a full palette for the depth, then overwrites the colours-used field at
  // offset 46. With 3 colours at 1 bit the claimed palette would also run into the pixels, so the
  // expected text shows that the depth limit is checked first.
  auto palette = [](unsigned bits, std::uint32_t colours_used) {
    auto b =
        fixtures::bmp(1, 1, static_cast<std::uint16_t>(bits), {0}, std::vector<std::uint32_t>(1u << bits, 0x123456));
    fixtures::put32(b, 46, colours_used);
    return b;
  };
  const char* too_large = "bmp: too large";
  const char* palette_too_large = "bmp: palette larger than the bit depth allows";
  expect_limits(
      {
          {"width 32767", wide, nullptr},
          {"width 32768", patched32(wide, 18, 32768), too_large},
          {"height 32767", tall, nullptr},
          {"height 32768", patched32(tall, 22, 32768), too_large},
          {"top-down height 32767", patched32(tall, 22, static_cast<std::uint32_t>(-32767)), nullptr},
          {"top-down height 32768", patched32(tall, 22, static_cast<std::uint32_t>(-32768)), too_large},
          {"2 colours at 1 bit", palette(1, 2), nullptr},
          {"3 colours at 1 bit", palette(1, 3), palette_too_large},
          {"16 colours at 4 bits", palette(4, 16), nullptr},
          {"17 colours at 4 bits", palette(4, 17), palette_too_large},
          {"256 colours at 8 bits", palette(8, 256), nullptr},
          {"257 colours at 8 bits", palette(8, 257), palette_too_large},
          {"pixels right after the palette", small, nullptr},
          {"pixels one byte into the palette", patched32(small, 10, small_pixels - 1),
           "bmp: palette past the pixel data"},
          {"pixel data to the last byte", small, nullptr},
          {"pixel data one byte short", cut(small, 1), "bmp: pixel data past end"},
          {"108-byte information header", fixtures::bmp(2, 2, 4, {0, 1, 1, 0}, black_white, 108), nullptr},
          {"124-byte information header", fixtures::bmp(2, 2, 4, {0, 1, 1, 0}, black_white, 124), nullptr},
          {"108-byte information header cut short",
           cut(fixtures::bmp(1, 1, 24, {0}, {}, 108), 4 + 1),  // its one row of pixels and one header byte
           "bmp: truncated information header"},
      },
      decode_bmp);
  // Decoding at the limit must also reach the end of the row: the last of the 32767 pixels has
  // index 1 and so must come out white.
  const auto decoded = decode_bmp(wide);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded.value->pixels.back(), 0xFFFFFFu);
}

TEST(Wav, DecodesEightBitMonoAndSkipsOtherChunks) {
  // The names are also the payloads: "odd" is 3 characters long and "even" is 4. RIFF pads an
  // odd-sized chunk with one byte, so a reader that skipped only the stated size would look for
  // the data chunk one byte early.
  for (const std::string& extra : {std::string{}, std::string("odd"), std::string("even")}) {
    SCOPED_TRACE(extra);
    const auto decoded = decode_wav(fixtures::wav({128, 255, 0}, 44100, extra));
    ASSERT_TRUE(decoded) << decoded.error;
    EXPECT_EQ(decoded.value->sample_rate, 44100u);
    // Eight-bit samples are unsigned with silence at 128, so each becomes (v - 128) * 256: 255
    // gives 32512 and 0 gives -32768.
    EXPECT_EQ(decoded.value->samples, (std::vector<std::int16_t>{0, 127 * 256, -128 * 256}));
  }
}

TEST(Wav, SixteenBitAndStereoAreMixedToSignedMono) {
  struct Case {
    const char* name;
    std::uint16_t channels, bits;
    Bytes data;
    std::vector<std::int16_t> want;
  };
  // Sample bytes are little-endian. For 8-bit stereo, 200 and 100 are 72 and -28 around the
  // centre, and (72 - 28) * 256 / 2 = 44 * 128. For 16-bit stereo, -32768 and -32767 sum to
  // -65535, which needs more than 16 bits, and halve to -32767; -3 and 0 give -1, where rounding
  // down would give -2.
  const Case cases[] = {
      {"16-bit mono", 1, 16, {0x00, 0x80, 0xFF, 0x7F, 0x34, 0x12, 0xFF, 0xFF}, {-32768, 32767, 0x1234, -1}},
      // Each frame is the mean of its channels, rounded toward zero.
      {"8-bit stereo", 2, 8, {255, 1, 200, 100, 129, 128}, {0, 44 * 128, 128}},
      {"16-bit stereo",
       2,
       16,
       {0xE8, 0x03, 0x18, 0xFC, 0x00, 0x80, 0x01, 0x80, 0xFF, 0x7F, 0xFF, 0x7F, 0xFD, 0xFF, 0x00, 0x00},
       {0, -32767, 32767, -1}},
      // A frame cut off by the chunk's end is dropped.
      {"16-bit stereo, half a frame over", 2, 16, {0x10, 0x00, 0x10, 0x00, 0x01, 0x02, 0x03}, {16}},
      {"16-bit mono, an odd byte over", 1, 16, {0x10, 0x00, 0x01}, {16}},
  };
  for (const Case& c : cases) {
    const auto decoded = decode_wav(fixtures::wav(c.data, 22050, {}, c.channels, c.bits));
    ASSERT_TRUE(decoded) << c.name << ": " << decoded.error;
    EXPECT_EQ(decoded.value->sample_rate, 22050u) << c.name;
    EXPECT_EQ(decoded.value->samples, c.want) << c.name;
  }
}

TEST(Wav, SizeCapsAtTheLimitAndOnePast) {
  // A 44-byte header and 4 data bytes, 48 in all, so the correct RIFF size is 40. The rows patch
  // the RIFF size at 4, format chunk size at 16, channels at 22, rate at 24 and data size at 40.
  const auto good = fixtures::wav({1, 2, 3, 4});
  auto patched16 = [](Bytes b, std::size_t at, std::uint32_t v) {
    fixtures::put16(b, at, v);
    return b;
  };
  const char* rate = "wav: unsupported sample rate";
  const char* channels = "wav: unsupported channel count";
  // Patching the rate or channel count leaves the derived byte rate and block align fields
  // untouched, so the accepted rows also require the reader to tolerate a mismatch there. A RIFF
  // size past the block is accepted, while one that ends inside the data is refused. Size 36 - 8 +
  // 7 = 35 ends the file at byte 43, leaving 7 bytes where a chunk header needs 8.
  expect_limits(
      {
          {"rate 999", patched32(good, 24, 999), rate},
          {"rate 1000", patched32(good, 24, 1000), nullptr},
          {"rate 192000", patched32(good, 24, 192000), nullptr},
          {"rate 192001", patched32(good, 24, 192001), rate},
          {"no channels", patched16(good, 22, 0), channels},
          {"two channels", patched16(good, 22, 2), nullptr},
          {"three channels", patched16(good, 22, 3), channels},
          {"format chunk of 16 bytes", good, nullptr},
          {"format chunk of 15 bytes", patched32(good, 16, 15), "wav: truncated format chunk"},
          {"data chunk to the last byte", good, nullptr},
          {"data chunk one byte longer", patched32(good, 40, 5), "wav: chunk past end"},
          {"RIFF size one past the block", patched32(good, 4, static_cast<std::uint32_t>(good.size() - 8 + 1)),
           nullptr},
          {"RIFF size one short of the data", patched32(good, 4, static_cast<std::uint32_t>(good.size() - 8 - 1)),
           "wav: chunk past end"},
          {"RIFF ending before a chunk header", patched32(good, 4, 36 - 8 + 7), "wav: no data chunk"},
      },
      decode_wav);
}

TEST(Wav, RefusesBadBlocks) {
  const auto good = fixtures::wav({1, 2, 3, 4});
  ASSERT_TRUE(decode_wav(good));
  struct Case {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> damage;
  };
  // Changing one letter of a chunk name at 12 or 36 hides that chunk from the reader. RIFF size 36
  // ends the file at byte 44, exactly where the 4 data bytes begin, and cutting the block to 40
  // bytes leaves half of the data chunk's header.
  const std::vector<Case> cases = {
      {"empty", [](auto& b) { b.clear(); }},
      {"not RIFF", [](auto& b) { b[0] = 'X'; }},
      {"not WAVE", [](auto& b) { b[8] = 'X'; }},
      {"format chunk not first", [](auto& b) { b[12] = 'L'; }},
      {"format chunk short", [](auto& b) { fixtures::put32(b, 16, 14); }},
      {"format chunk past end", [](auto& b) { fixtures::put32(b, 16, 0x7FFFFFFF); }},
      {"not PCM", [](auto& b) { fixtures::put16(b, 20, 3); }},
      {"no channels", [](auto& b) { fixtures::put16(b, 22, 0); }},
      {"bits 12", [](auto& b) { fixtures::put16(b, 34, 12); }},
      {"rate zero", [](auto& b) { fixtures::put32(b, 24, 0); }},
      {"no data chunk", [](auto& b) { b[36] = 'X'; }},
      {"data past block", [](auto& b) { fixtures::put32(b, 40, 5000); }},
      {"data past RIFF size", [](auto& b) { fixtures::put32(b, 4, 36); }},
      {"truncated", [](auto& b) { b.resize(40); }},
  };
  for (const auto& c : cases) {
    auto bytes = good;
    c.damage(bytes);
    EXPECT_FALSE(decode_wav(bytes)) << c.name;
  }
}

}  // namespace

namespace {

// A 2x2 icon (4 bits unless said otherwise): colours red and blue, the right column masked out.
std::vector<std::uint8_t> icon_fixture(std::uint16_t bits = 4,
                                       const std::vector<std::uint32_t>& palette = {0xFF0000, 0x0000FF}) {
  auto bmp = fixtures::bmp(2, 2, bits, {0, 1, 1, 0}, palette);
  std::vector<std::uint8_t> image(bmp.begin() + 14, bmp.end());                  // without the file header
  // An icon's height field counts the colour rows and the mask rows together, so a 2-row picture
  // states 4.
  fixtures::put32(image, 8, 4);                                                  // doubled height
  // Mask rows are padded to 4 bytes and read from the top bit: 0x40 is binary 01000000, which sets
  // x = 1 only.
  for (int row = 0; row < 2; ++row) image.insert(image.end(), {0x40, 0, 0, 0});  // mask: x = 1
  std::vector<std::uint8_t> ico(6 + 16 + image.size(), 0);
  // Type 1 marks an icon, and the next field counts one image. Its directory entry starts at 6,
  // with the image size at 14 and the image offset at 18.
  fixtures::put16(ico, 2, 1);
  fixtures::put16(ico, 4, 1);
  ico[6] = 2, ico[7] = 2;
  fixtures::put32(ico, 6 + 8, static_cast<std::uint32_t>(image.size()));
  fixtures::put32(ico, 6 + 12, 22);
  std::copy(image.begin(), image.end(), ico.begin() + 22);
  return ico;
}

TEST(Icon, DecodesColoursAndMask) {
  const auto decoded = present::decode_icon(icon_fixture());
  ASSERT_TRUE(decoded) << decoded.error;
  const auto& icon = *decoded.value;
  EXPECT_EQ(icon.width, 2);
  EXPECT_EQ(icon.height, 2);
  // Unmasked pixels come back opaque, with 0xFF in the top byte. Red at (0, 0) and blue at (0, 1)
  // would swap if the rows were left bottom-up.
  EXPECT_EQ(icon.at(0, 0), 0xFFFF0000u);
  // Only the alpha of a masked pixel is checked; its colour is left open.
  EXPECT_EQ(icon.at(1, 0) >> 24, 0u);
  EXPECT_EQ(icon.at(0, 1), 0xFF0000FFu);
}

TEST(Icon, SizeCapsAtTheLimitAndOnePast) {
  const auto good = icon_fixture();
  std::vector<std::uint32_t> full(256, 0x00FF00);
  full[0] = 0xFF0000;
  // Eight bits per pixel makes 256 the largest palette its indices can address, so the row with
  // 257 is one past the limit.
  const auto colours_256 = icon_fixture(8, full);
  const std::size_t image_at = 22;
  // The size stated in the directory entry, measured to the block's last byte. One more byte of
  // size, or a start one byte later, passes the end. The short-mask row lowers this size along
  // with the block, so the image still fits and the mask check is the one reached.
  const auto image_size = static_cast<std::uint32_t>(good.size() - image_at);
  expect_limits(
      {
          {"256 colours", colours_256, nullptr},
          {"257 colours", patched32(colours_256, image_at + 32, 257), "ico: palette too large"},
          {"image to the last byte", good, nullptr},
          {"image one byte longer than the block", patched32(good, 14, image_size + 1), "ico: image past end"},
          {"image starting one byte later", patched32(good, 18, image_at + 1), "ico: image past end"},
          {"mask one byte short", patched32(cut(good, 1), 14, image_size - 1), "ico: mask past end"},
      },
      present::decode_icon);
}

TEST(Icon, RefusesBadBlocks) {
  const auto good = icon_fixture();
  // Offset 0xFFFFFFF0 plus the 64-byte image wraps to 48 in 32-bit arithmetic, which would look
  // like it fits in 86 bytes. An odd height of 3 cannot be halved into equal colour and mask rows.
  // The last case shrinks the block before reading its size, so the entry states the shortened
  // image.
  const std::vector<std::pair<const char*, std::function<void(std::vector<std::uint8_t>&)>>> cases = {
      {"empty", [](auto& b) { b.clear(); }},
      {"type", [](auto& b) { fixtures::put16(b, 2, 2); }},
      {"no images", [](auto& b) { fixtures::put16(b, 4, 0); }},
      {"image past end", [](auto& b) { fixtures::put32(b, 18, 0xFFFFFFF0); }},
      {"size past end", [](auto& b) { fixtures::put32(b, 14, 0x7FFFFFFF); }},
      {"odd height", [](auto& b) { fixtures::put32(b, 22 + 8, 3); }},
      {"mask cut off",
       [](auto& b) { b.resize(b.size() - 1), fixtures::put32(b, 14, static_cast<std::uint32_t>(b.size() - 22)); }},
  };
  for (const auto& [name, damage] : cases) {
    auto bytes = good;
    damage(bytes);
    EXPECT_FALSE(present::decode_icon(bytes)) << name;
  }
}

}  // namespace
