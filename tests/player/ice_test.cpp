// The ICE! unpacker on hand-made streams (the format's worked examples, the word-stream and
// 1.x variants, every refusal), the picture filter, and round trips through our packer.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <numeric>
#include <string>
#include <vector>

#include "ice_pack.h"
#include "player/ice.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes(std::initializer_list<int> v) {
  Bytes b;
  for (int x : v) b.push_back(std::uint8_t(x));
  return b;
}
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Deterministic filler: a small linear congruential generator.
Bytes noise(size_t n, std::uint32_t seed) {
  Bytes b(n);
  for (auto& x : b) {
    seed = seed * 1664525u + 1013904223u;
    x = std::uint8_t(seed >> 24);
  }
  return b;
}

// Bytes in which no pair of neighbours appears twice: nothing the packer could match.
Bytes without_repeats(size_t n) {
  Bytes b;
  for (int a = 0; a < 256 && b.size() < n; ++a) {
    b.push_back(std::uint8_t(a));
    for (int c = a + 1; c < 256 && b.size() + 1 < n; ++c) {
      b.push_back(std::uint8_t(a));
      b.push_back(std::uint8_t(c));
    }
  }
  b.resize(n);
  return b;
}

void put32(Bytes& b, size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = std::uint8_t(v >> (24 - 8 * i));
}

// The stream recipe of the format notes, for hand-made blocks: bits in 8-bit (byte stream) or
// 32-bit (word streams of the older packers) units, each code's fields given in the order the
// unpacker reads them.
template <int UnitBits>
class StreamWriter {
 public:
  struct Field {
    std::uint32_t value;
    int bits;
  };
  void code(std::initializer_list<Field> fields) {
    for (auto f = fields.end(); f != fields.begin();) {
      --f;
      for (int i = 0; i < f->bits; ++i) bit((f->value >> i) & 1);
    }
  }
  void literal(char c) { out_.push_back(std::uint8_t(c)); }
  Bytes finish() {
    push_unit(acc_ | 1u << (UnitBits - 1 - count_));
    return out_;
  }

 private:
  void bit(std::uint32_t b) {
    acc_ = (acc_ >> 1) | b << (UnitBits - 1);
    if (++count_ == UnitBits) {
      push_unit(acc_);
      acc_ = 0;
      count_ = 0;
    }
  }
  void push_unit(std::uint32_t u) {
    for (int i = UnitBits - 8; i >= 0; i -= 8) out_.push_back(std::uint8_t(u >> i));
  }
  Bytes out_;
  std::uint32_t acc_ = 0;
  int count_ = 0;
};
using ByteWriter = StreamWriter<8>;
using WordWriter = StreamWriter<32>;

// Sized once and copied into, rather than grown by an insert: GCC 12 at -O3 inlines such an insert
// and then reports a false out-of-bounds copy past the 12-byte header.
Bytes with_header(const char* id, const Bytes& body, std::uint32_t unpacked) {
  Bytes b(12 + body.size());
  for (int i = 0; i < 4; ++i) b[size_t(i)] = std::uint8_t(id[i]);
  std::copy(body.begin(), body.end(), b.begin() + 12);
  put32(b, 4, std::uint32_t(b.size()));
  put32(b, 8, unpacked);
  return b;
}

// The worked examples of the format notes.
const Bytes abc_xabc = bytes({0x49, 0x43, 0x45, 0x21, 0, 0, 0, 0x12, 0, 0, 0, 7, 0x08, 0x58, 0x61, 0x62, 0x63, 0xEB});
const Bytes hello = bytes({0x49, 0x43, 0x45, 0x21, 0, 0, 0, 0x12, 0, 0, 0, 5, 0x48, 0x65, 0x6C, 0x6C, 0x6F, 0xF1});

// ---- hand-made streams ----

TEST(IceUnpack, WorkedExamplesOfTheFormat) {
  auto a = player::ice_unpack(abc_xabc);
  ASSERT_TRUE(a) << a.error;
  EXPECT_EQ(a.value, text("abcXabc"));
  auto h = player::ice_unpack(hello);
  ASSERT_TRUE(h) << h.error;
  EXPECT_EQ(h.value, text("Hello"));
}

TEST(IceUnpack, EveryIdOfTheByteStreamAndPaddingAfterTheBlock) {
  for (const char* id : {"ICE!", "Ice!", "TMM!", "TSM!", "SHE!"}) {
    Bytes b = abc_xabc;
    std::copy(id, id + 4, b.begin());
    b.push_back(0);  // loaders pad files; the header's size rules
    b.push_back(0);
    EXPECT_TRUE(player::is_ice(b));
    auto r = player::ice_unpack(b);
    ASSERT_TRUE(r) << id << ": " << r.error;
    EXPECT_EQ(r.value, text("abcXabc"));
  }
}

TEST(IceUnpack, WordStreamOfTheOlderPackers) {
  // "abcXabc": picture 0; then (file order) no literals, a 3-byte match at distance 4 (old
  // rule: 10 + v:5 gives distance length + v), the literals, a run of 4.
  WordWriter w;
  w.code({{0, 1}});
  w.code({{0, 1}});
  w.code({{2, 2}, {1, 5}});
  w.code({{2, 2}});
  for (char c : std::string("Xabc")) w.literal(c);
  w.code({{3, 2}, {2, 2}});
  auto r = player::ice_unpack(with_header("Ice!", w.finish(), 7));
  ASSERT_TRUE(r) << r.error;
  EXPECT_EQ(r.value, text("abcXabc"));
  // The same stream under the newer id is not tried as words.
  EXPECT_FALSE(player::ice_unpack(with_header("ICE!", w.finish(), 7)));
}

TEST(IceUnpack, OldBlocksCarryTheirIdAtTheEnd) {
  // 24 literals: the 1.x run table ends in a 10-bit field (15 + v). No picture bit.
  const Bytes want = text("a long run of text!!abcd");
  WordWriter w;
  for (std::uint8_t c : want) w.literal(char(c));
  w.code({{3, 2}, {3, 2}, {3, 2}, {7, 3}, {std::uint32_t(want.size() - 15), 10}});
  Bytes block = w.finish();
  for (int i = 0; i < 4; ++i) block.push_back(std::uint8_t(want.size() >> (24 - 8 * i)));
  for (char c : std::string("Ice!")) block.push_back(std::uint8_t(c));
  EXPECT_TRUE(player::is_ice(block));
  auto r = player::ice_unpack(block);
  ASSERT_TRUE(r) << r.error;
  EXPECT_EQ(r.value, want);
}

TEST(IceUnpack, RefusesMalformedBlocks) {
  auto header = [](std::uint32_t packed, std::uint32_t unpacked) {
    Bytes b = abc_xabc;
    put32(b, 4, packed);
    put32(b, 8, unpacked);
    return b;
  };
  Bytes zero_marker = abc_xabc;
  zero_marker[17] = 0;
  Bytes extra_byte = abc_xabc;  // one byte nobody reads, at the start of the body
  extra_byte.insert(extra_byte.begin() + 12, 0x77);
  put32(extra_byte, 4, std::uint32_t(extra_byte.size()));
  Bytes missing_byte = abc_xabc;  // the first literal byte gone
  missing_byte.erase(missing_byte.begin() + 13);
  put32(missing_byte, 4, std::uint32_t(missing_byte.size()));
  struct Case {
    const char* what;
    Bytes block;
  };
  const Case cases[] = {
      {"empty", {}},
      {"shorter than a header", Bytes(abc_xabc.begin(), abc_xabc.begin() + 11)},
      {"no id", text("PACK\0\0\0\x12\0\0\0\x07\x08XabcX")},
      {"packed size inside the header", header(12, 7)},
      {"packed size past the block", header(19, 7)},
      {"unpacked size over the cap", header(18, player::ice_max_unpacked + 1)},
      {"unpacked size no stream could reach", header(18, 6 * 376 + 1)},
      {"last byte without a marker", zero_marker},
      {"output larger than the stream makes", header(18, 8)},
      {"output smaller than the stream makes", header(18, 6)},
      {"a byte left over", extra_byte},
      {"a byte missing", missing_byte},
      {"truncated block", Bytes(abc_xabc.begin(), abc_xabc.end() - 1)},
  };
  for (const Case& c : cases) {
    auto r = player::ice_unpack(c.block);
    EXPECT_FALSE(r) << c.what;
    EXPECT_TRUE(r || !r.error.empty()) << c.what;
  }
}

TEST(IceUnpack, MatchSourcePastTheEndIsRefused) {
  // Decoder order: one literal 'x' at the end, then a 2-byte match at distance d. d = 1 copies
  // the 'x' twice; d = 2 would start one byte past the output.
  auto block = [](std::uint32_t d) {
    ByteWriter w;
    w.code({{0, 1}});              // picture bit
    w.code({{0, 1}});              // no literals before the match
    w.code({{0, 1}, {d - 1, 6}});  // distance
    w.code({{0, 1}});              // length 2
    w.literal('x');
    w.code({{1, 1}, {0, 1}});  // one literal
    return with_header("ICE!", w.finish(), 3);
  };
  auto ok = player::ice_unpack(block(1));
  ASSERT_TRUE(ok) << ok.error;
  EXPECT_EQ(ok.value, text("xxx"));
  EXPECT_FALSE(player::ice_unpack(block(2)));
}

TEST(IceUnpack, EverySingleByteCorruptionFailsCleanlyOrKeepsTheSize) {
  const Bytes input = text("The quick brown fox jumps over the lazy dog; the lazy dog sleeps on. 0000000000000000");
  auto packed = player::ice_pack(input);
  ASSERT_TRUE(packed);
  for (size_t at = 0; at < packed.value->size(); ++at)
    for (std::uint8_t flip : {0x01, 0x80, 0xFF}) {
      Bytes b = *packed.value;
      b[at] ^= flip;
      auto r = player::ice_unpack(b);
      if (r) {
        const std::uint32_t want =
            std::uint32_t(b[8]) << 24 | std::uint32_t(b[9]) << 16 | std::uint32_t(b[10]) << 8 | b[11];
        EXPECT_EQ(r.value->size(), want) << "byte " << at;
      }
    }
}

TEST(IceUnpack, SizeCapsAtTheLimitAndOnePast) {
  // At a limit the cap lets the block through (it may still fail later, for another reason);
  // one step past it, the cap is what refuses it.
  auto header = [](std::uint32_t packed, std::uint32_t unpacked) {
    Bytes b = abc_xabc;
    put32(b, 4, packed);
    put32(b, 8, unpacked);
    return b;
  };
  const Bytes zeros(5000, 0);
  auto packed_zeros = player::ice_pack(zeros);
  ASSERT_TRUE(packed_zeros);
  struct Case {
    const char* what;
    Bytes block;
    std::uint32_t max_unpacked;
    const char* cap;
    bool stopped;
  };
  const char* header_cap = "ice: packed size smaller than the header";
  const char* block_cap = "ice: packed size past the end of the block";
  const char* unpacked_cap = "ice: unpacked size too large";
  const char* expansion_cap = "ice: unpacked size impossible for the packed size";
  const std::uint32_t most = player::ice_max_unpacked;
  const Case cases[] = {
      {"packed size of the header alone", header(12, 7), most, header_cap, true},
      {"packed size one byte past the header", header(13, 7), most, header_cap, false},
      {"packed size to the block's end", header(18, 7), most, block_cap, false},
      {"packed size one past the block's end", header(19, 7), most, block_cap, true},
      {"unpacked size at the caller's cap", *packed_zeros.value, 5000, unpacked_cap, false},
      {"unpacked size one over the caller's cap", *packed_zeros.value, 4999, unpacked_cap, true},
      {"unpacked size at the library's cap", header(18, most), most, unpacked_cap, false},
      {"unpacked size one over the library's cap", header(18, most + 1), most, unpacked_cap, true},
      {"the most six bytes of stream can give", header(18, 6 * 376), most, expansion_cap, false},
      {"one byte more than six bytes can give", header(18, 6 * 376 + 1), most, expansion_cap, true},
  };
  for (const Case& c : cases) {
    auto r = player::ice_unpack(c.block, c.max_unpacked);
    if (c.stopped) {
      EXPECT_FALSE(r) << c.what;
      EXPECT_EQ(r.error, c.cap) << c.what;
    } else {
      EXPECT_NE(r.error, c.cap) << c.what;
    }
  }
  EXPECT_TRUE(player::ice_unpack(*packed_zeros.value, 5000));
}

TEST(IceUnpack, OldTrailerNeedsOneByteOfStream) {
  EXPECT_FALSE(player::is_ice(bytes({0, 0, 0, 1, 'I', 'c', 'e', '!'})));  // the unpacked size and the id alone
  EXPECT_TRUE(player::is_ice(bytes({0x80, 0, 0, 0, 1, 'I', 'c', 'e', '!'})));
}

// ---- the picture filter ----

TEST(IcePicture, BitsOfTheLastWordGoRoundRobinToTheFourWords) {
  Bytes group = bytes({0, 0, 0, 0, 0, 0, 0xFF, 0xFF});
  player::ice_picture_filter(group);
  EXPECT_EQ(group, bytes({0xF0, 0x00, 0xF0, 0x00, 0xF0, 0x00, 0xF0, 0x00}));
  Bytes first = bytes({0x80, 0, 0, 0, 0, 0, 0, 0});  // the 49th bit: W0's top bit, into A0 ...
  player::ice_picture_filter(first);
  EXPECT_EQ(first, bytes({0, 0x08, 0, 0, 0, 0, 0, 0}));  // ... as its 13th bit
}

TEST(IcePicture, UnfilterUndoesFilter) {
  const Bytes original = noise(64, 7);
  Bytes b = original;
  player::ice_picture_unfilter(b);
  EXPECT_NE(b, original);
  player::ice_picture_filter(b);
  EXPECT_EQ(b, original);
}

// ---- our packer ----

struct RoundTrip {
  std::string what;
  Bytes data;
  std::uint32_t picture = 0;
};

std::vector<RoundTrip> round_trips() {
  std::vector<RoundTrip> v;
  v.push_back({"empty", {}});
  v.push_back({"one byte", {42}});
  // Literal runs at each boundary of the run-length code (nothing in them repeats).
  for (size_t n : {2, 4, 5, 7, 8, 14, 15, 269, 270, 1000, 33037})
    v.push_back({"literals " + std::to_string(n), without_repeats(n)});
  v.push_back({"5000 zeros", Bytes(5000, 0)});
  // A 40-byte block repeated after a gap: every class of distance code.
  for (size_t gap : {0, 5, 30, 31, 32, 200, 286, 287, 288, 2000, 4382, 4383}) {
    Bytes block = without_repeats(40);
    Bytes d = block;
    Bytes filler = noise(gap, std::uint32_t(gap));
    d.insert(d.end(), filler.begin(), filler.end());
    d.insert(d.end(), block.begin(), block.end());
    v.push_back({"match after a gap of " + std::to_string(gap), d});
  }
  Bytes long_match = noise(1033, 3);
  Bytes twice = long_match;
  twice.insert(twice.end(), long_match.begin(), long_match.end());
  v.push_back({"1033-byte match", twice});
  v.push_back({"two-byte matches near and far", [] {
                 Bytes d = text("xy");
                 Bytes mid = without_repeats(60);
                 d.insert(d.end(), mid.begin(), mid.end());
                 d.push_back('x'), d.push_back('y');
                 Bytes far = without_repeats(500);
                 d.insert(d.end(), far.begin() + 100, far.end());
                 d.push_back('x'), d.push_back('y');
                 return d;
               }()});
  v.push_back({"text", text("It was a bright cold day in April, and the clocks were striking thirteen. "
                            "It was a bright cold day, and the clocks were striking.")});
  Bytes mixed;
  for (int i = 0; i < 20; ++i) {
    Bytes chunk = noise(size_t(37 * i % 300), std::uint32_t(i));
    mixed.insert(mixed.end(), chunk.begin(), chunk.end());
    mixed.insert(mixed.end(), size_t(i * 7), std::uint8_t(i));
    mixed.insert(mixed.end(), mixed.begin(), mixed.begin() + std::min<size_t>(mixed.size(), size_t(i * 13)));
  }
  v.push_back({"mixed", mixed});
  v.push_back({"picture, 32000 bytes", noise(32100, 9), 32000});
  v.push_back({"picture, 16000 bytes", noise(16000, 10), 16000});
  return v;
}

TEST(IcePack, RoundTrips) {
  for (const RoundTrip& t : round_trips()) {
    auto packed = player::ice_pack(t.data, {t.picture});
    ASSERT_TRUE(packed) << t.what << ": " << packed.error;
    auto back = player::ice_unpack(*packed.value);
    ASSERT_TRUE(back) << t.what << ": " << back.error;
    EXPECT_EQ(back.value, t.data) << t.what;
  }
}

TEST(IcePack, WritesTheWorkedExamplesByteForByte) {
  EXPECT_EQ(player::ice_pack(text("abcXabc")).value, abc_xabc);
  EXPECT_EQ(player::ice_pack(text("Hello")).value, hello);
}

TEST(IcePack, CompressesRepeats) {
  auto packed = player::ice_pack(Bytes(5000, 0));
  ASSERT_TRUE(packed);
  EXPECT_LE(packed.value->size(), 30u);
}

TEST(IcePack, Refusals) {
  EXPECT_FALSE(player::ice_pack(without_repeats(33038)));  // one literal more than a run holds
  EXPECT_FALSE(player::ice_pack(Bytes(100), {99}));        // not whole groups
  EXPECT_FALSE(player::ice_pack(Bytes(100), {104}));       // larger than the input
}

}  // namespace
