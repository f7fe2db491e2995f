// The SNDH header reader: the tag table, the spellings and defaults, alignment of the tables,
// headers without HDNS, and malformed or truncated headers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/sndh.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// An SNDH file built tag by tag: three entries, "SNDH", then whatever the test appends.
class Header {
 public:
  // Entries: INIT, EXIT and PLAY as BRA.W to `code_at` (0: RTS in every slot).
  explicit Header(int code_at = 0) {
    for (int slot = 0; slot < 3; ++slot) {
      if (code_at) {
        word(0x6000);
        word(std::uint16_t(code_at - (slot * 4 + 2)));
      } else {
        word(0x4E75);
        word(0x4E71);
      }
    }
    raw("SNDH");
  }
  Header& raw(const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  Header& text(const std::string& tag, const std::string& s) {
    raw(tag).raw(s);
    b.push_back(0);
    return *this;
  }
  Header& byte(std::uint8_t v) {
    b.push_back(v);
    return *this;
  }
  Header& word(std::uint16_t v) {
    b.push_back(std::uint8_t(v >> 8));
    b.push_back(std::uint8_t(v));
    return *this;
  }
  Header& even() {
    if (b.size() & 1) b.push_back(0);
    return *this;
  }
  Bytes b;
};

TEST(SndhHeader, EveryTag) {
  Header h;
  h.text("TITL", "Song").text("COMM", "Someone").text("RIPP", "Ripper").text("CONV", "Converter");
  h.text("YEAR", "1990").raw("##03").raw("!#02").text("TA200", "").text("FLAG", "~ay").even();
  h.raw("TIME").word(60).word(0).word(90);
  h.raw("FRMS").word(0).word(0).word(0).word(500).word(0).word(0);
  h.raw("!#SN").word(8).word(12).word(15).raw("one").byte(0).raw("two").byte(0).raw("3").byte(0).even();
  h.raw("HDNS");
  auto r = player::read_sndh_header(h.b);
  ASSERT_TRUE(r) << r.error;
  const player::SndhInfo& i = *r.value;
  EXPECT_EQ(i.title, "Song");
  EXPECT_EQ(i.composer, "Someone");
  EXPECT_EQ(i.ripper, "Ripper");
  EXPECT_EQ(i.converter, "Converter");
  EXPECT_EQ(i.year, "1990");
  EXPECT_EQ(i.flags, "~ay");
  EXPECT_EQ(i.subsong_count, 3);
  EXPECT_EQ(i.default_subsong, 2);
  EXPECT_EQ(i.timer, player::ReplayTimer::a);
  EXPECT_EQ(i.replay_hz, 200);
  EXPECT_EQ(i.seconds, (std::vector<std::uint16_t>{60, 0, 90}));
  EXPECT_EQ(i.frames, (std::vector<std::uint32_t>{0, 500, 0}));
  EXPECT_EQ(i.subsong_names, (std::vector<std::string>{"one", "two", "3"}));
  EXPECT_TRUE(i.has_end_tag);
  EXPECT_EQ(i.header_end, h.b.size() - 4);
  // Playing time: FRMS over the replay rate where it is given, else TIME.
  EXPECT_DOUBLE_EQ(i.duration(1), 60);
  EXPECT_DOUBLE_EQ(i.duration(2), 2.5);
  EXPECT_DOUBLE_EQ(i.duration(3), 90);
  EXPECT_DOUBLE_EQ(i.duration(4), 0);
  EXPECT_DOUBLE_EQ(i.duration(0), 0);
}

TEST(SndhHeader, ReplayTimerTags) {
  struct Case {
    std::string tag;
    player::ReplayTimer timer;
    int hz;
  };
  using T = player::ReplayTimer;
  const Case cases[] = {
      {"", T::c, 50},     {"TA200", T::a, 200}, {"TB100", T::b, 100}, {"TC50", T::c, 50},    {"TC050", T::c, 50},
      {"TD75", T::d, 75}, {"!V60", T::vbl, 60}, {"TC0", T::c, 50},    {"TC99999", T::c, 50}, {"TC1000", T::c, 1000},
      {"TC1", T::c, 1},   {"TC1001", T::c, 50},  // the rate's limits and one past them
  };
  for (const Case& c : cases) {
    Header h;
    h.raw("##01");
    if (!c.tag.empty()) h.text(c.tag, "");
    h.raw("HDNS");
    auto r = player::read_sndh_header(h.b);
    ASSERT_TRUE(r) << c.tag;
    EXPECT_EQ(r.value->timer, c.timer) << c.tag;
    EXPECT_EQ(r.value->replay_hz, c.hz) << c.tag;
    EXPECT_TRUE(r.value->has_end_tag) << c.tag;
  }
}

TEST(SndhHeader, SubsongCountAndDefault) {
  struct Case {
    std::string tags;
    int count, default_subsong;
  };
  const Case cases[] = {
      {"", 1, 1},         {"##04", 4, 1},       {"##04!#03", 4, 3}, {"##04#!03", 4, 3},  // both spellings
      {"##04!#00", 4, 1}, {"##04!#05", 4, 1},   {"##00", 1, 1},     {"!#02##02", 2, 2},  // any order
      {"##4", 1, 1},                             // one digit: not a tag, the scan stops
      {"##99", 99, 1},    {"##99!#99", 99, 99},  // the most two digits hold
  };
  for (const Case& c : cases) {
    Header h;
    h.raw(c.tags).raw("HDNS");
    auto r = player::read_sndh_header(h.b);
    ASSERT_TRUE(r) << c.tags;
    EXPECT_EQ(r.value->subsong_count, c.count) << c.tags;
    EXPECT_EQ(r.value->default_subsong, c.default_subsong) << c.tags;
  }
}

TEST(SndhHeader, TablesStartAtEvenOffsets) {
  Header h;
  h.text("YEAR", "1996");  // ends at an odd offset: a pad byte follows TIME
  ASSERT_EQ((h.b.size() + 4) % 2, 1u);
  h.raw("TIME").byte(0).word(181).word(7).raw("##02").raw("HDNS");
  auto r = player::read_sndh_header(h.b);
  ASSERT_TRUE(r);
  EXPECT_EQ(r.value->seconds, (std::vector<std::uint16_t>{181, 7}));  // the count came after TIME
  EXPECT_TRUE(r.value->has_end_tag);
}

TEST(SndhHeader, TablesEndingAtTheHeadersEnd) {
  // No HDNS: the block's end is the header's end. A table that just fits is read whole; one cut
  // by a byte keeps what was read before the cut and ends the scan at its tag.
  struct Case {
    const char* what;
    size_t cut;
    std::vector<std::uint16_t> seconds;
    std::vector<std::uint32_t> frames;
    std::uint32_t header_end;
  };
  // ##02 at 16, TIME at 20, its words at 24, FRMS at 28, its longs at 32, the end at 40.
  const Case cases[] = {
      {"both whole", 0, {5, 6}, {7, 8}, 40},
      {"frames cut by one byte", 1, {5, 6}, {7, 0}, 28},
      {"frames cut by five bytes", 5, {5, 6}, {0, 0}, 28},
      {"time cut by one byte", 4 + 8 + 1, {5, 0}, {}, 20},
  };
  for (const Case& c : cases) {
    Header h;
    h.raw("##02").raw("TIME").word(5).word(6).raw("FRMS").word(0).word(7).word(0).word(8);
    h.b.resize(h.b.size() - c.cut);
    auto r = player::read_sndh_header(h.b);
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r.value->seconds, c.seconds) << c.what;
    EXPECT_EQ(r.value->frames, c.frames) << c.what;
    EXPECT_EQ(r.value->header_end, c.header_end) << c.what;
  }
}

TEST(SndhHeader, ACountTagTheScanNeverReachesSizesNoTable) {
  Header h;
  h.raw("TIME").word(5).word(6).word(7).raw("XXXX").raw("##03").raw("HDNS");
  auto r = player::read_sndh_header(h.b);
  ASSERT_TRUE(r);
  EXPECT_EQ(r.value->subsong_count, 1);
  EXPECT_EQ(r.value->seconds, std::vector<std::uint16_t>{5});
}

TEST(SndhHeader, WithoutHdnsTheCodeEndsTheHeader) {
  // Code right after the tags: its bytes happen to spell a tag, but the entries point there.
  Header probe(0);
  probe.text("TITL", "No end tag").raw("##02");
  const int code_at = int(probe.b.size());
  Header h(code_at);
  h.text("TITL", "No end tag").raw("##02").text("COMM", "code, not a tag");
  auto r = player::read_sndh_header(h.b);
  ASSERT_TRUE(r);
  EXPECT_EQ(r.value->title, "No end tag");
  EXPECT_EQ(r.value->subsong_count, 2);
  EXPECT_EQ(r.value->composer, "");
  EXPECT_FALSE(r.value->has_end_tag);
  EXPECT_EQ(r.value->header_end, std::uint32_t(code_at));
}

TEST(SndhHeader, UnknownBytesEndTheScanAndPaddingIsSkipped) {
  Header h;
  h.text("TITL", "Kept").byte(0).byte(0).raw("##02").raw("XXXX").text("COMM", "Never read");
  auto r = player::read_sndh_header(h.b);
  ASSERT_TRUE(r);
  EXPECT_EQ(r.value->title, "Kept");
  EXPECT_EQ(r.value->subsong_count, 2);
  EXPECT_EQ(r.value->composer, "");
  EXPECT_FALSE(r.value->has_end_tag);
}

TEST(SndhHeader, TextsInTheStCharacterSetAreTrimmed) {
  Header h;
  h.raw("TITL").byte(' ').raw("Gr").byte(0x81).raw("n").byte(0x9E).byte(0x07).raw("e  ").byte(0);
  h.raw("COMM").byte(0xC5).byte(0);  // a character left out of the mapping
  h.raw("HDNS");
  auto r = player::read_sndh_header(h.b);
  ASSERT_TRUE(r);
  EXPECT_EQ(r.value->title, "Grün\xC3\x9F e");
  EXPECT_EQ(r.value->composer, "?");
}

TEST(SndhHeader, MalformedAndTruncatedHeaders) {
  struct Case {
    std::string what;
    Bytes block;
  };
  auto cut = [](Header h, size_t drop) {
    h.b.resize(h.b.size() - drop);
    return h.b;
  };
  Header full;
  full.text("TITL", "Title").raw("##03").even().raw("TIME").word(1).word(2).word(3).raw("HDNS");
  std::vector<Case> cases;
  for (size_t drop = 1; drop < full.b.size() - 16; ++drop)
    cases.push_back({"cut by " + std::to_string(drop), cut(full, drop)});
  Header no_nul;
  no_nul.raw("TITL").raw("runs to the end");
  cases.push_back({"text without NUL", no_nul.b});
  Header names;
  names.raw("##40").raw("!#SN").word(1);
  cases.push_back({"names table past the end", names.b});
  Header frames;
  frames.raw("##99").raw("FRMS").word(0);
  cases.push_back({"frames table past the end", frames.b});
  Header backwards(-100);  // entries pointing before the header
  backwards.raw("##02").raw("HDNS");
  cases.push_back({"entries pointing backwards", backwards.b});
  for (const Case& c : cases) {
    auto r = player::read_sndh_header(c.block);
    ASSERT_TRUE(r) << c.what;
    EXPECT_LE(r.value->header_end, c.block.size()) << c.what;
    EXPECT_GE(r.value->subsong_count, 1) << c.what;
    EXPECT_LE(r.value->seconds.size(), size_t(r.value->subsong_count)) << c.what;
  }
  Header h;
  h.raw("TITL").raw("truncated");
  auto r = player::read_sndh_header(h.b);
  ASSERT_TRUE(r);
  EXPECT_EQ(r.value->title, "truncated");
}

TEST(SndhHeader, RefusesBlocksWithoutTheId) {
  Header h;
  h.raw("HDNS");
  EXPECT_TRUE(player::is_sndh(h.b));
  Bytes wrong = h.b;
  wrong[12] = 's';
  EXPECT_FALSE(player::is_sndh(wrong));
  EXPECT_FALSE(player::read_sndh_header(wrong));
  EXPECT_FALSE(player::read_sndh_header(Bytes(h.b.begin(), h.b.begin() + 15)));
  EXPECT_FALSE(player::read_sndh_header(Bytes{}));
}

}  // namespace
