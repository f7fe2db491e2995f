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
    const bool indexed = form.bits <= 8;
    const std::vector<std::uint32_t> top =
        indexed ? std::vector<std::uint32_t>{1, 0, 1} : std::vector<std::uint32_t>{0xFFFFFF, 0x000000, 0x123456};
    std::vector<std::uint32_t> pixels = top;
    pixels.insert(pixels.end(), {0, 0, 0});
    const auto decoded = decode_bmp(fixtures::bmp(3, 2, form.bits, pixels, form.palette));
    ASSERT_TRUE(decoded) << decoded.error;
    const auto& pic = *decoded.value;
    EXPECT_EQ(pic.width, 3);
    EXPECT_EQ(pic.height, 2);
    EXPECT_EQ(pic.source_bits, form.bits);
    EXPECT_EQ(pic.pixels[0], 0xFFFFFFu);
    EXPECT_EQ(pic.pixels[1], 0x000000u);
    EXPECT_EQ(pic.pixels[3], 0x000000u);
  }
}

TEST(Bmp, RefusesBadBlocks) {
  const auto good = fixtures::bmp(4, 4, 4, std::vector<std::uint32_t>(16, 1), {0, 0xFFFFFF});
  ASSERT_TRUE(decode_bmp(good));
  struct Case {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> damage;
  };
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
    auto bytes = good;
    c.damage(bytes);
    const auto decoded = decode_bmp(bytes);
    EXPECT_FALSE(decoded) << c.name;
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

TEST(Wav, DecodesEightBitMonoAndSkipsOtherChunks) {
  for (const std::string& extra : {std::string{}, std::string("odd"), std::string("even")}) {
    SCOPED_TRACE(extra);
    const auto decoded = decode_wav(fixtures::wav({128, 255, 0}, 44100, extra));
    ASSERT_TRUE(decoded) << decoded.error;
    EXPECT_EQ(decoded.value->sample_rate, 44100u);
    EXPECT_EQ(decoded.value->samples, (std::vector<std::int16_t>{0, 127 * 256, -128 * 256}));
  }
}

TEST(Wav, RefusesBadBlocks) {
  const auto good = fixtures::wav({1, 2, 3, 4});
  ASSERT_TRUE(decode_wav(good));
  struct Case {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> damage;
  };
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

// A 2x2 4-bit icon: colours red and blue, the right column masked out.
std::vector<std::uint8_t> icon_fixture() {
  auto bmp = fixtures::bmp(2, 2, 4, {0, 1, 1, 0}, {0xFF0000, 0x0000FF});
  std::vector<std::uint8_t> image(bmp.begin() + 14, bmp.end());                  // without the file header
  fixtures::put32(image, 8, 4);                                                  // doubled height
  for (int row = 0; row < 2; ++row) image.insert(image.end(), {0x40, 0, 0, 0});  // mask: x = 1
  std::vector<std::uint8_t> ico(6 + 16 + image.size(), 0);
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
  EXPECT_EQ(icon.at(0, 0), 0xFFFF0000u);
  EXPECT_EQ(icon.at(1, 0) >> 24, 0u);
  EXPECT_EQ(icon.at(0, 1), 0xFF0000FFu);
}

TEST(Icon, RefusesBadBlocks) {
  const auto good = icon_fixture();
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
