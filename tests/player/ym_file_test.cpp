// The YM5/YM6 reader: both layouts of the frames, the optional parts, and damaged files.
#include "ym_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using player_test::read_ym_file;
using player_test::YmFile;
using Bytes = std::vector<std::uint8_t>;

// High byte first, the reverse of the vector files: 50 in 2 bytes goes out as 00 32.
void put_be(Bytes& b, std::uint32_t v, int n) {
  for (int i = n - 1; i >= 0; --i) b.push_back(std::uint8_t(v >> (8 * i)));
}
void put_text(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

// Frame f's register r holds f * 16 + r, so any mix-up of the layouts shows.
std::uint8_t value(std::size_t f, std::size_t r) { return std::uint8_t(f * 16 + r); }

// The defaults describe a valid file, so a case names only what it changes. Designated
// initializers must follow the order of declaration, so moving a field can break the cases below.
struct Shape {
  std::string magic = "YM6!";
  std::uint32_t frames = 5;
  std::uint32_t stored_frames = 5;  // what the file really holds
  bool interleaved = true;
  std::uint32_t loop = 0;
  std::vector<std::uint32_t> drum_sizes{};
  std::uint32_t drum_bytes_cut = 0;  // the last digidrum holds this much less than it says
  std::uint16_t extra = 0;
  bool terminated_texts = true;
  std::string end = "End!";
};

// The fixed header takes 34 bytes, the extra data starting at offset 34; the cuts to 30 and 35
// bytes below rely on that.
Bytes build(const Shape& s) {
  Bytes b;
  put_text(b, s.magic);
  put_text(b, "LeOnArD!");
  put_be(b, s.frames, 4);
  put_be(b, s.interleaved ? 1 : 0, 4);
  put_be(b, std::uint32_t(s.drum_sizes.size()), 2);
  put_be(b, 2'000'000, 4);
  put_be(b, 50, 2);
  put_be(b, s.loop, 4);
  put_be(b, s.extra, 2);
  b.insert(b.end(), s.extra, 0xEE);
  for (std::size_t d = 0; d < s.drum_sizes.size(); ++d) {
    put_be(b, s.drum_sizes[d], 4);
    // Only the last digidrum can be cut. drum_bytes_cut must not exceed its size, or the unsigned
    // subtraction below wraps round.
    const std::uint32_t cut = d + 1 == s.drum_sizes.size() ? s.drum_bytes_cut : 0;
    b.insert(b.end(), s.drum_sizes[d] - cut, 0x80);
    // The file ends inside the digidrum; anything written after it would be taken for the bytes it
    // lacks.
    if (cut) return b;
  }
  for (const char* text : {"Name", "Author", "Comment"}) {
    put_text(b, text);
    // Ends right after "Name", with no zero byte left for the reader to find.
    if (!s.terminated_texts) return b;
    b.push_back(0);
  }
  // With 5 frames, byte 7 is register 1 of frame 2 when interleaved (value 33), and register 7 of
  // frame 0 when not (value 7). With no stored frames the loop body never runs, so nothing is
  // divided by zero.
  for (std::size_t i = 0; i < std::size_t(s.stored_frames) * 16; ++i) {
    const std::size_t f = s.interleaved ? i % s.stored_frames : i / 16;
    const std::size_t r = s.interleaved ? i / s.stored_frames : i % 16;
    b.push_back(value(f, r));
  }
  put_text(b, s.end);
  return b;
}

TEST(YmFile, ReadsBothLayoutsFrameByFrameWithTheirOptionalParts) {
  // The last shape loops to frame 6 of 7, the highest loop frame allowed, and has an empty
  // digidrum between two others.
  const std::vector<Shape> shapes = {
      {},
      {.interleaved = false},
      {.magic = "YM5!", .frames = 1, .stored_frames = 1, .end = ""},
      {.magic = "YM5!", .end = std::string(2, '\0')},
      {.frames = 7, .stored_frames = 7, .interleaved = false, .loop = 6, .drum_sizes = {3, 0, 10}, .extra = 4},
  };
  for (const Shape& s : shapes) {
    const auto r = read_ym_file(build(s));
    ASSERT_TRUE(r) << s.magic << " " << s.interleaved << ": " << r.error;
    const YmFile& ym = *r.value;
    EXPECT_EQ(ym.version, s.magic == "YM5!" ? 5 : 6);
    EXPECT_EQ(ym.interleaved, s.interleaved);
    EXPECT_EQ(ym.clock_hz, 2'000'000u);
    EXPECT_EQ(ym.frame_hz, 50u);
    EXPECT_EQ(ym.loop_frame, s.loop);
    EXPECT_EQ(ym.digidrums, s.drum_sizes.size());
    EXPECT_EQ(ym.name, "Name");
    EXPECT_EQ(ym.author, "Author");
    EXPECT_EQ(ym.comment, "Comment");
    // Must stop the test on a mismatch, since the loops below index frames by s.frames.
    ASSERT_EQ(ym.frames.size(), s.frames);
    for (std::size_t f = 0; f < s.frames; ++f)
      for (std::size_t reg = 0; reg < 16; ++reg) ASSERT_EQ(ym.frames[f][reg], value(f, reg)) << f << " " << reg;
  }
}

TEST(YmFile, RefusesDamagedFilesWithAReason) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::string says;
  };
  // 30 bytes end in the middle of the loop frame field.
  Bytes cut_header = build({});
  cut_header.resize(30);
  // The six claimed frames need 96 bytes, and the 80 stored plus "End!" make 84. The digidrum
  // claiming gigabytes is cut by its full size, so build() allocates none of it.
  const std::vector<Case> cases = {
      {"empty", {}, "not a YM5 or YM6"},
      {"packed or other", build({.magic = "YM3!"}), "not a YM5 or YM6"},
      {"cut header", cut_header, "header runs past the end"},
      {"frames claimed, not there", build({.frames = 6}), "frames run past the end"},
      {"a huge count", build({.frames = 0xFFFFFFFF}), "frames run past the end"},
      {"no frames", build({.frames = 0, .stored_frames = 0}), "no frames"},
      {"loop past the last frame", build({.loop = 5}), "loop frame"},
      {"digidrum cut", build({.drum_sizes = {4, 100}, .drum_bytes_cut = 1}), "digidrum runs past the end"},
      {"digidrum claims gigabytes", build({.drum_sizes = {0xFFFFFFF0u}, .drum_bytes_cut = 0xFFFFFFF0u}),
       "digidrum runs past the end"},
      {"extra data cut",
       [] {
         Bytes b = build({.extra = 2});
         b.resize(35);
         return b;
       }(),
       "extra data runs past the end"},
      {"text not terminated", build({.terminated_texts = false}), "text runs past the end"},
  };
  for (const Case& c : cases) {
    const auto r = read_ym_file(c.bytes);
    EXPECT_FALSE(r) << c.what;
    // Matching the reason shows that the intended check refused the file, not an earlier one.
    EXPECT_NE(std::string(r.error).find(c.says), std::string::npos) << c.what << ": " << r.error;
  }
}

}  // namespace
