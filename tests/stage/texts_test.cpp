// The text operations the phases share: characters counted from 1, and no position or length
// that can reach outside the text.
#include <gtest/gtest.h>

#include <string>

#include "stage/texts.h"

namespace {

TEST(Texts, SubTextCountsFromOneAndStaysInsideTheText) {
  struct Case {
    std::int32_t start, length;
    std::string expected;
  };
  const Case cases[] = {
      {1, 3, "ABC"}, {0, 3, "ABC"}, {-7, 2, "AB"},
      {2, 1, "B"},   {5, 1, "E"},   {4, 10, "DE"},  // the end cuts the length short
      {5, 12, "E"},  {6, 1, ""},    {100, 12, ""},
      {2, 0, ""},    {2, -3, ""},   {1, 5, "ABCDE"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(stage::sub_text("ABCDE", c.start, c.length), c.expected) << "start " << c.start << " length " << c.length;
  EXPECT_EQ(stage::sub_text("", 0, 1), "");
}

TEST(Texts, UpperCaseChangesOnlyTheLettersAToZ) {
  EXPECT_EQ(stage::upper_case("azAZ09 !?:+`{~@[/"), "AZAZ09 !?:+`{~@[/");
  EXPECT_EQ(stage::upper_case("\xE9\xFFx"), "\xE9\xFFX");  // codes above 127 stay
  EXPECT_EQ(stage::upper_case(""), "");
}

TEST(Texts, SpacesLengthAndFirstCharCode) {
  EXPECT_EQ(stage::spaces(12), std::string(12, ' '));
  EXPECT_EQ(stage::spaces(0), "");
  EXPECT_EQ(stage::spaces(-3), "");
  EXPECT_EQ(stage::text_length(""), 0);
  EXPECT_EQ(stage::text_length("ABC"), 3);
  EXPECT_EQ(stage::first_char_code("Hi"), 'H');
  EXPECT_EQ(stage::first_char_code(""), 0);
  EXPECT_EQ(stage::first_char_code("\xC8"), 200);  // characters are unsigned
  EXPECT_EQ(stage::first_char_code(std::string(1, '\0')), 0);
}

}  // namespace
