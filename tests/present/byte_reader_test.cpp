// The bounded reader of outside bytes: byte order, every way to run past the end, and a first
// failure that sticks with its reason.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "io/byte_reader.h"

namespace {

// A byte at index i holds i + 1, so a value read from this block shows where it was taken and in
// which order its bytes were joined. The cases run as typed tests with the reader as the type
// parameter, and each builds its own reader, so no cursor or failure carries over. Together they
// pin the cursor after good reads, the last position where a read still fits, the failure that
// sticks, and the look-ahead calls that leave the reader usable.
constexpr std::array<std::uint8_t, 8> block = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};

template <typename Reader>
class ByteReaderTest : public ::testing::Test {};
using Readers = ::testing::Types<io::ByteReader>;
TYPED_TEST_SUITE(ByteReaderTest, Readers);

TYPED_TEST(ByteReaderTest, ReadsBothByteOrdersAndMovesTheCursor) {
  TypeParam in(block);
  // The cursor goes 0, 1, 3, 5: the little-endian read joins 02 03 to 0x0302, the big-endian one
  // 04 05 to 0x0405.
  EXPECT_EQ(in.u8(), 0x01);
  EXPECT_EQ(in.u16le(), 0x0302);
  EXPECT_EQ(in.u16be(), 0x0405);
  EXPECT_EQ(in.position(), 5u);
  in.seek(0);
  EXPECT_EQ(in.u32le(), 0x04030201u);
  EXPECT_EQ(in.u32be(), 0x05060708u);
  EXPECT_EQ(in.remaining(), 0u);
  in.seek(0);
  EXPECT_EQ(in.u64le(), 0x0807060504030201u);
  in.seek(2);
  const auto two = in.bytes(2);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0], 0x03);
  // bytes(2) has already moved the cursor from 2 to 4, so skipping 3 ends at 7.
  in.skip(3);
  EXPECT_EQ(in.position(), 7u);
  EXPECT_TRUE(in.ok());
  EXPECT_TRUE(in.error().empty());
}

TYPED_TEST(ByteReaderTest, EveryReadUpToTheEndSucceedsAndOneMoreFails) {
  struct Case {
    const char* what;
    // For a read of n bytes this is 8 - n: a four-byte read fits at 4 and uses the last byte.
    std::size_t at;  // the last place this read still fits; one more byte on and it fails
    std::function<void(TypeParam&)> read;
  };
  const Case cases[] = {
      {"u8", 7, [](TypeParam& in) { in.u8(); }},
      {"u16le", 6, [](TypeParam& in) { in.u16le(); }},
      {"u16be", 6, [](TypeParam& in) { in.u16be(); }},
      {"u32le", 4, [](TypeParam& in) { in.u32le(); }},
      {"u32be", 4, [](TypeParam& in) { in.u32be(); }},
      {"u64le", 0, [](TypeParam& in) { in.u64le(); }},
      {"bytes(3)", 5, [](TypeParam& in) { in.bytes(3); }},
      {"skip(3)", 5, [](TypeParam& in) { in.skip(3); }},
      {"need(3)", 5, [](TypeParam& in) { in.need(3); }},
      {"seek to the end", 0, [](TypeParam& in) { in.seek(block.size()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TypeParam fits(block);
    fits.seek(c.at);
    c.read(fits);
    EXPECT_TRUE(fits.ok());
    TypeParam short_by_one(std::span<const std::uint8_t>(block).first(block.size() - 1));
    // This seek must still succeed on the seven-byte block, even for u8, where 7 is its very end;
    // the failure then comes from the read itself.
    short_by_one.seek(c.at);
    c.read(short_by_one);
    EXPECT_FALSE(short_by_one.ok());
    EXPECT_EQ(short_by_one.position(), c.at) << "a failed read moves nothing";
  }
}

TYPED_TEST(ByteReaderTest, TheFirstFailureSticksWithItsReason) {
  TypeParam in(block, "short block");
  in.seek(6);
  // Two bytes are left at 6 and four are needed: the result is 0, not a value made of the two.
  EXPECT_EQ(in.u32be(), 0u);
  EXPECT_FALSE(in.ok());
  EXPECT_EQ(in.error(), "short block");
  // Everything after it returns nothing and moves nothing, though it would fit.
  in.seek(0);
  EXPECT_EQ(in.position(), 6u);
  EXPECT_EQ(in.u8(), 0u);
  EXPECT_EQ(in.u16le(), 0u);
  EXPECT_TRUE(in.bytes(1).empty());
  EXPECT_TRUE(in.peek(1).empty());
  // The byte at 6 really is 07, so only the earlier failure can make this false; need(0) likewise
  // asks for nothing.
  EXPECT_FALSE(in.tag(std::string_view("\x07", 1)));
  EXPECT_FALSE(in.need(0));
  EXPECT_FALSE(in.fail("later reason"));
  EXPECT_EQ(in.position(), 6u);
  EXPECT_EQ(in.error(), "short block");
}

TYPED_TEST(ByteReaderTest, ReasonsComeFromTheCallWhenItGivesOne) {
  struct Case {
    const char* what;
    std::function<void(TypeParam&)> fail;
    std::string_view reason;
  };
  const Case cases[] = {
      {"need", [](TypeParam& in) { in.need(9, "need"); }, "need"},
      {"bytes", [](TypeParam& in) { in.bytes(9, "bytes"); }, "bytes"},
      {"skip", [](TypeParam& in) { in.skip(9, "skip"); }, "skip"},
      {"seek", [](TypeParam& in) { in.seek(9, "seek"); }, "seek"},
      {"seek without one", [](TypeParam& in) { in.seek(9); }, "own reason"},
      {"fail", [](TypeParam& in) { in.fail("caller"); }, "caller"},
      {"fail without one", [](TypeParam& in) { in.fail({}); }, "own reason"},
  };
  for (const Case& c : cases) {
    TypeParam in(block, "own reason");
    c.fail(in);
    EXPECT_FALSE(in.ok()) << c.what;
    EXPECT_EQ(in.error(), c.reason) << c.what;
  }
}

TYPED_TEST(ByteReaderTest, LookAheadNeverFails) {
  TypeParam in(block);
  in.seek(6);
  EXPECT_TRUE(in.peek(3).empty());
  EXPECT_FALSE(in.tag("\x07\x08\x09"));
  // 08 is the next byte but one: a tag is compared at the cursor, not searched for.
  EXPECT_FALSE(in.tag("\x08"));
  EXPECT_EQ(in.position(), 6u);
  EXPECT_EQ(in.peek(2).size(), 2u);
  EXPECT_TRUE(in.tag("\x07\x08"));
  EXPECT_EQ(in.position(), 8u);
  EXPECT_TRUE(in.ok());
}

TYPED_TEST(ByteReaderTest, AnEmptyBlock) {
  TypeParam in(std::span<const std::uint8_t>{});
  // Position 0 is both the start and the end here, so moves and reads of zero length succeed; the
  // first real byte asked for fails.
  in.seek(0);
  in.skip(0);
  EXPECT_TRUE(in.bytes(0).empty());
  EXPECT_TRUE(in.ok());
  EXPECT_EQ(in.u8(), 0u);
  EXPECT_FALSE(in.ok());
}

}  // namespace
