// The scroll message built from the fragments as the program builds it: 12 blanks, then the 49
// fragments joined; its length, shape and character set are fixed by the scroller.
#include "assets/catalogue.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <string>

namespace {

// The 12 blanks are added here and belong to no fragment, so positions in the message are 12
// higher than in the joined fragments.
std::string built_message() {
  std::string message;
  for (std::string_view fragment : assets::scroll_fragments()) message += fragment;
  return std::string(12, ' ') + message;
}

TEST(ScrollFragments, FortyNinePiecesOfAllowedLengthsAndPlainText) {
  const auto fragments = assets::scroll_fragments();
  ASSERT_EQ(fragments.size(), 49u);
  std::size_t total = 0;
  for (std::string_view f : fragments) {
    EXPECT_GE(f.size(), 102u) << f;
    EXPECT_LE(f.size(), 123u) << f;
    for (char c : f) EXPECT_TRUE(c >= 32 && c <= 126) << static_cast<int>(c);
    total += f.size();
  }
  EXPECT_EQ(total, 5700u);
  // The stored block is 49 bytes longer than the text, one for each fragment.
  EXPECT_EQ(assets::asset_bytes("scroll_fragments").size(), 5749u);
}

TEST(ScrollMessage, HasItsLengthAndBlankEnds) {
  const std::string m = built_message();
  ASSERT_EQ(m.size(), 5712u);
  // Of the 21 blanks 12 come from the prefix, so the first fragment itself must open with 9.
  EXPECT_EQ(m.find_first_not_of(' '), 21u) << "21 leading blanks";
  EXPECT_EQ(m.size() - 1 - m.find_last_not_of(' '), 22u) << "22 trailing blanks";
  // No inner run of blanks is longer than the trailing one.
  std::size_t run = 0, longest = 0;
  // The bounds leave out the leading and trailing blanks, so only runs between the first and last
  // visible characters are measured.
  for (std::size_t i = 21; i < m.size() - 22; ++i) {
    run = m[i] == ' ' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  EXPECT_LE(longest, 22u);
}

TEST(ScrollMessage, HasOnePlusSignAtCharacter1049) {
  const std::string m = built_message();
  // The position counts from 1 and includes the 12 added blanks, so it is index 1048 here and 1036
  // in the joined fragments.
  EXPECT_EQ(m[1049 - 1], '+');
  EXPECT_EQ(std::count(m.begin(), m.end(), '+'), 1);
}

TEST(ScrollMessage, UsesExactlyTheFortyThreeCharactersAndThirtyTwoSmallLetters) {
  const std::string m = built_message();
  std::set<char> upper;
  std::map<char, int> lower;
  for (char c : m) {
    // Letters are folded to capitals before the comparison, so a small letter counts as its
    // capital. The cast matters because `toupper` is undefined for negative `char` values.
    upper.insert(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    if (std::islower(static_cast<unsigned char>(c))) ++lower[c];
  }
  const std::string expected = " !'()+,-.:?012347ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  EXPECT_EQ(upper, std::set<char>(expected.begin(), expected.end()));
  EXPECT_EQ(upper.size(), 43u);

  int small = 0;
  std::set<char> small_letters;
  for (auto [c, n] : lower) {
    small += n;
    small_letters.insert(c);
  }
  // This counts occurrences, while the set below holds the 12 distinct letters; editing the text
  // can break either one alone.
  EXPECT_EQ(small, 32);
  const std::string allowed = "adefhinorstx";
  EXPECT_EQ(small_letters, std::set<char>(allowed.begin(), allowed.end()));
}

}  // namespace
