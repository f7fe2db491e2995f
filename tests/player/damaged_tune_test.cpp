// The player on tests/data/player/damaged_tune.s: a tune that crashes the way a damaged file
// does is reported with the instruction and the address it went wrong at, so that the file can
// be told from a fault of the machine.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "player/sndh_player.h"

namespace {

using player::MemoryMap;
using player::SndhPlayer;

std::vector<std::uint8_t> damaged_tune() {
  std::ifstream in(PLAYER_TEST_DATA "/damaged_tune.sndh", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An address in the tune, as the problem text writes it.
std::string at(std::uint32_t offset) {
  char text[16];
  std::snprintf(text, sizeof text, "$%06X", unsigned(MemoryMap::image_base + offset));
  return text;
}

TEST(DamagedTune, CrashSaysWhichInstructionDidWhat) {
  struct Case {
    int subsong;
    bool in_init;
    std::vector<std::string> says;
  };
  const std::vector<Case> cases = {
      {1,
       false,
       {"illegal instruction (vector 4): the instruction $00C6 at " + at(0x0A),
        "in its PLAY entry at " + at(0x08) + ", which its own code had overwritten"}},
      {2, true, {"address error (vector 3): a write to odd address " + at(0xA7) + " by the instruction $2080"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subsong);
    SndhPlayer p;
    const std::int32_t started = p.play(damaged_tune(), c.subsong);
    if (c.in_init) {
      EXPECT_EQ(started, player::player_init_failed);
    } else {
      ASSERT_EQ(started, player::player_ok);
      std::vector<std::int16_t> out(4410 * 2);
      p.render(out);
    }
    EXPECT_EQ(p.problem(), player::PlayerProblem::exception);
    const std::string text = p.problem_text();
    for (const std::string& s : c.says) EXPECT_NE(text.find(s), std::string::npos) << text;
    // Only a crash inside an entry the tune changed blames the file's entry.
    if (c.subsong != 1) {
      EXPECT_EQ(text.find("entry"), std::string::npos) << text;
    }
  }
}

}  // namespace
