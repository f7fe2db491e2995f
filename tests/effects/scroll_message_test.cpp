// The scroll message joined from its embedded pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "assets/catalogue.h"
#include "effects/scroll_message.h"
#include "stage/texts.h"

namespace {

// The size bounds alone would allow totals from 4998 to 6027, so the sum is checked separately;
// offsets into the joined message depend on it.
TEST(ScrollFragments, FortyNinePlainPiecesOfFiftySevenHundredCharacters) {
  const auto fragments = assets::scroll_fragments();
  ASSERT_EQ(fragments.size(), 49u);
  std::size_t total = 0;
  for (std::size_t i = 0; i < fragments.size(); ++i) {
    const std::string_view f = fragments[i];
    EXPECT_GE(f.size(), 102u) << "piece " << i;
    EXPECT_LE(f.size(), 123u) << "piece " << i;
    for (const char c : f) {
      const auto code = static_cast<unsigned char>(c);
      EXPECT_TRUE(code >= 32 && code <= 126) << "piece " << i << " code " << int{code};
    }
    total += f.size();
  }
  EXPECT_EQ(total, 5700u);
}

// Builds the message into a fresh state for each test, so nothing carries over. Since at()
// subtracts 1 and uses the checked string access, n = 0 wraps round and throws instead of reading
// outside the text.
struct Built {
  stage::State state;
  Built() { effects::build_scroll_message(state); }
  const std::string& message() const { return state.scroll_message; }
  // Character n of the message, counted from 1.
  char at(std::size_t n) const { return state.scroll_message.at(n - 1); }
};

TEST(ScrollMessage, TwelveBlanksInFrontOfThePiecesInTheirOrder) {
  const Built b;
  std::string expected(12, ' ');
  for (const std::string_view f : assets::scroll_fragments()) expected += f;
  EXPECT_EQ(b.message(), expected);
  EXPECT_EQ(b.message().size(), 5712u);
  EXPECT_EQ(stage::text_length(b.message()), 5712);
}

TEST(ScrollMessage, BuildingAgainReplacesTheText) {
  stage::State state;
  // Old text plus two builds: a builder that appended without clearing would leave 9 + 2 * 5712
  // characters here.
  state.scroll_message = "left over";
  effects::build_scroll_message(state);
  effects::build_scroll_message(state);
  EXPECT_EQ(state.scroll_message, Built().message());
}

TEST(ScrollMessage, BlankEndsAndThePlusSign) {
  const Built b;
  const std::string& m = b.message();
  // Index 21 counted from 0 is character 22. Twelve of the blanks are the added ones, and the
  // other nine, characters 13 to 21, open the first piece.
  EXPECT_EQ(m.find_first_not_of(' '), 21u);  // exactly 21 leading blanks
  EXPECT_EQ(m.size() - 1 - m.find_last_not_of(' '), 22u);
  for (std::size_t n = 13; n <= 21; ++n) EXPECT_EQ(b.at(n), ' ') << n;
  EXPECT_EQ(b.at(1049), '+');
  EXPECT_EQ(std::count(m.begin(), m.end(), '+'), 1);
  // Inside the text no run of blanks is longer than the ones at its ends.
  const std::string inner = m.substr(21, m.size() - 21 - 22);
  // A run of 22 blanks still passes, matching the longer end; 23 fails.
  EXPECT_EQ(inner.find(std::string(23, ' ')), std::string::npos);
}

TEST(ScrollMessage, InCapitalsEveryCharacterBelongsToTheFontsSet) {
  // 11 signs, 6 digits and 26 letters make the 43.
  const std::string allowed = std::string(" !'()+,-.:?") + "012347" + "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  ASSERT_EQ(allowed.size(), 43u);
  const Built b;
  const std::string upper = stage::upper_case(b.message());
  std::string used;
  for (const char c : upper) {
    EXPECT_NE(allowed.find(c), std::string::npos) << "code " << int{static_cast<unsigned char>(c)};
    if (used.find(c) == std::string::npos) used += c;
  }
  // With each character already checked against the allowed set, 43 distinct ones means the two
  // sets are equal.
  EXPECT_EQ(used.size(), 43u);  // every one of them occurs
  // The few lower-case letters are kept as they are until the scroller shows them.
  const auto lower = std::count_if(b.message().begin(), b.message().end(), [](char c) { return c >= 'a' && c <= 'z'; });
  EXPECT_EQ(lower, 32);
}

}  // namespace
