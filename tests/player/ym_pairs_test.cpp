// Our replay against YM register dumps of the same tunes recorded elsewhere, from a folder beside
// the repository (never part of it; the test skips without it). Its PAIRS.tsv names each tune,
// subtune, dump and the frame offset that aligns them (our frame = dump frame + offset); its
// README.md says how they are compared, which this follows: the registers as each PLAY call
// left them, only the bits the chip keeps, and "audibly equal": equal in every register that
// can be heard in that frame of the dump. The controls must be equal in every register on every
// frame; the others must keep at least the share of audibly equal frames they have reached.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "player/sndh_player.h"
#include "ym_file.h"

namespace {

using player_test::YmFile;
using Registers = std::array<std::uint8_t, player::YmRegisters::count>;

// The bits the chip keeps of registers 0..13.
constexpr Registers kept = {0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0x1F, 0x3F, 0x1F, 0x1F, 0x1F, 0xFF, 0xFF, 0x0F};
constexpr int mixer = 7, first_level = 8, envelope_low = 11, envelope_high = 12, envelope_shape = 13;
constexpr std::uint8_t envelope_mode = 0x10;

bool same(const Registers& ours, const YmFile::Frame& dump, int reg) {
  if (reg == envelope_shape && dump[size_t(reg)] == player_test::ym_not_written) return true;
  return ((ours[size_t(reg)] ^ dump[size_t(reg)]) & kept[size_t(reg)]) == 0;
}

bool all_equal(const Registers& ours, const YmFile::Frame& dump) {
  for (int reg = 0; reg < player::YmRegisters::count; ++reg)
    if (!same(ours, dump, reg)) return false;
  return true;
}

// Levels always; a channel's tone period when it has a level (or follows the envelope) and its
// tone is on; the noise period when such a channel has noise on; the envelope's period and shape
// when some channel follows it. The mixer itself is not compared: its effect shows in these.
bool audibly_equal(const Registers& ours, const YmFile::Frame& dump) {
  const std::uint8_t mix = dump[mixer];
  bool noise_heard = false, envelope_heard = false;
  for (int c = 0; c < 3; ++c) {
    const int level = first_level + c;
    if (!same(ours, dump, level)) return false;
    const std::uint8_t v = dump[size_t(level)] & kept[size_t(level)];
    if (v == 0) continue;
    envelope_heard = envelope_heard || (v & envelope_mode);
    noise_heard = noise_heard || !(mix >> (3 + c) & 1);
    if (!(mix >> c & 1) && !(same(ours, dump, 2 * c) && same(ours, dump, 2 * c + 1))) return false;
  }
  if (noise_heard && !same(ours, dump, 6)) return false;
  if (envelope_heard)
    for (int reg : {envelope_low, envelope_high, envelope_shape})
      if (!same(ours, dump, reg)) return false;
  return true;
}

TEST(YmPairsMeasure, ComparesOnlyWhatCanBeHeard) {
  YmFile::Frame dump{};
  dump[mixer] = 0x3E;  // channel A's tone only
  dump[8] = 15;
  dump[0] = 0x40;
  dump[envelope_shape] = player_test::ym_not_written;
  const Registers ours = {0x40, 0, 0, 0, 0, 0, 0, 0x3E, 15, 0, 0, 0, 0, 0};
  struct Case {
    const char* what;
    int reg;
    std::uint8_t ours;
    bool equal;
  };
  const std::vector<Case> cases = {
      {"as the dump", 0, 0x40, true},
      {"channel A's period", 0, 0x41, false},
      {"a bit R1 lacks", 1, 0x10, true},
      {"silent channel B's period", 2, 0x99, true},
      {"channel B's level", 9, 1, false},
      {"noise nobody hears", 6, 9, true},
      {"envelope nobody hears", envelope_low, 9, true},
      {"the mixer", mixer, 0x3F, true},
  };
  for (const Case& c : cases) {
    Registers r = ours;
    r[size_t(c.reg)] = c.ours;
    EXPECT_EQ(audibly_equal(r, dump), c.equal) << c.what;
  }
  // Once channel B follows the envelope, the envelope counts; R13 only where the dump wrote it.
  dump[9] = envelope_mode;
  dump[mixer] = 0x3F;
  Registers r = ours;
  r[9] = envelope_mode;
  r[envelope_high] = 1;
  EXPECT_FALSE(audibly_equal(r, dump));
  r[envelope_high] = 0;
  r[envelope_shape] = 10;
  EXPECT_TRUE(audibly_equal(r, dump));
  dump[envelope_shape] = 9;
  EXPECT_FALSE(audibly_equal(r, dump));
}

struct Pair {
  std::string sndh;
  int subtune = 0;
  std::string ym;
  int offset = 0;
};

// The audibly equal frames each pair has reached over the first 3,000 frames (or the dump's
// length), to be raised as faults of our machine are fixed; the controls are equal on every frame.
// What differs, and why as far as it was traced: none of the ten is a fault of our machine.
const std::map<std::string, int> floors = {
    // B and C hold notes of a piece played before, fading out: INIT does not silence them.
    {"Fantasy_Land_Dizzy_2.sndh", 2859},
    // B a fifth up for a pattern from the song's loop on: the dump's replay lets B read its row
    // before A's loop resets the rows, where this file's code handles A first.
    {"DragonflightFinish3.sndh", 2880},
    // B's slides: another version of the song data (other slide speeds, slides elsewhere).
    {"Chinese_Heroes.sndh", 2916},
    // Vibrato delays and other channel settings left by pieces played before (a new song resets
    // only a few of them).
    {"Hammerfist1.sndh", 1701},
    {"Hammerfist4.sndh", 1389},  // of the dump's 2,560 frames
    // C's vibrato holds its top value one frame more here: another version of the replay.
    {"Atomino1.sndh", 2047},
    // A's vibrato starts in the other direction: a direction flag nothing resets, as left by
    // earlier playing.
    {"DragonBreed.sndh", 2207},
    {"Chuckie_Egg_2.sndh", 2984},  // the game's sound effects on C (noise) in the dump
    {"Brat.sndh", 2925},           // the dump silent for 71 frames, then joining later in the piece
    {"Scoopex.sndh", 1390},        // the listed offset (see realigned)
};
const std::vector<std::string> controls = {"Goldrunner2_1.sndh", "Toki7.sndh", "Thanatos.sndh", "Chuckie_Egg_1.sndh"};
// Pairs whose listed offset is off: Scoopex's dump holds one unchanging sound for its first 895
// frames, so the vote over the first 600 could not tell offset 0 from 1; at 1 every frame is
// audibly equal. Checked at the better offset too, so that no frame of it may regress.
const std::map<std::string, int> realigned = {{"Scoopex.sndh", 1}};
constexpr int compared_frames = 3000;

std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<Pair> read_pairs(const std::string& path) {
  std::ifstream in(path);
  std::vector<Pair> pairs;
  std::string line;
  std::getline(in, line);  // the column names
  while (std::getline(in, line)) {
    std::vector<std::string> field;
    std::istringstream columns(line);
    for (std::string f; std::getline(columns, f, '\t');) field.push_back(f);
    if (field.size() < 5) continue;
    pairs.push_back({field[1], std::atoi(field[2].c_str()), field[3], std::atoi(field[4].c_str())});
  }
  return pairs;
}

// Audibly equal frames of the first `frames` dump frames (or its length) at `offset`; -1 as the
// first unequal dump frame when all are equal.
struct Tally {
  int audible = 0, every = 0, compared = 0, first_unequal = -1;
};
Tally tally(const std::vector<Registers>& ours, const std::vector<YmFile::Frame>& dump, int offset, int first,
            int last) {
  Tally t;
  for (int d = first; d < last; ++d) {
    const Registers& r = ours[size_t(d + offset)];
    if (audibly_equal(r, dump[size_t(d)])) {
      ++t.audible;
    } else if (t.first_unequal < 0) {
      t.first_unequal = d;
    }
    t.every += all_equal(r, dump[size_t(d)]);
  }
  t.compared = last - first;
  return t;
}

// Takes the player's records, one per PLAY call.
struct Recorder final : player::YmTrace {
  std::vector<Registers> frames;
  void record(const player::YmRegisters& r) override { frames.push_back(r.value); }
};

// Our frames: the registers as each of the first `count` PLAY calls left them.
std::vector<Registers> replay(const Pair& pair, const std::string& dir, size_t count) {
  auto p = std::make_unique<player::SndhPlayer>();
  Recorder recorder;
  p->set_output({.sample_rate = player::SoundOutput::min_rate, .channels = 1});
  p->set_ym_trace(&recorder);
  EXPECT_EQ(p->play(read_file(dir + "/" + pair.sndh), pair.subtune), player::player_ok) << pair.sndh;
  EXPECT_EQ(p->finish_start(), player::player_ok) << pair.sndh;
  std::vector<std::int16_t> chunk(4096);
  while (recorder.frames.size() < count && p->state() == player::PlayerState::playing) p->render(chunk);
  EXPECT_EQ(p->problem_text(), "") << pair.sndh;
  return recorder.frames;
}

TEST(YmPairs, ReplaysMatchTheDumpsAtLeastAsWellAsBefore) {
  const std::string dir = YM_PAIRS_DIR;
  if (!std::ifstream(dir + "/PAIRS.tsv")) GTEST_SKIP() << "no " << dir << "/PAIRS.tsv";
  // The sanitizer tree compares fewer frames; the floors then count as if the rest were equal.
  const char* asked = std::getenv("YM_PAIRS_FRAMES");
  const int frames = asked ? std::min(compared_frames, std::max(1, std::atoi(asked))) : compared_frames;
  const std::vector<Pair> pairs = read_pairs(dir + "/PAIRS.tsv");
  EXPECT_EQ(pairs.size(), floors.size() + controls.size());
  for (const Pair& pair : pairs) {
    const auto ym = player_test::read_ym_file(read_file(dir + "/" + pair.ym));
    ASSERT_TRUE(ym) << pair.ym << ": " << ym.error;
    const std::vector<YmFile::Frame>& dump = ym.value->frames;
    // Dump frames before our first one (a negative offset) have nothing to compare with.
    const int first = std::max(0, -pair.offset);
    const int last = std::min(int(dump.size()), first + frames);
    const auto better = realigned.find(pair.sndh);
    const int most_offset = std::max(pair.offset, better != realigned.end() ? better->second : pair.offset);
    const std::vector<Registers> ours = replay(pair, dir, size_t(last + most_offset));
    ASSERT_GE(int(ours.size()), last + most_offset) << pair.sndh << ": PLAY stopped being called";
    const auto [audible, every, compared, first_unequal] = tally(ours, dump, pair.offset, first, last);
    if (std::find(controls.begin(), controls.end(), pair.sndh) != controls.end()) {
      EXPECT_EQ(every, compared) << pair.sndh << ": a control differs, first at dump frame " << first_unequal;
      continue;
    }
    if (better != realigned.end()) {
      const Tally t = tally(ours, dump, better->second, std::max(0, -better->second), last);
      EXPECT_EQ(t.audible, t.compared) << pair.sndh << " at offset " << better->second
                                       << ": first unequal at dump frame " << t.first_unequal;
    }
    const auto floor = floors.find(pair.sndh);
    ASSERT_NE(floor, floors.end()) << pair.sndh << " has no floor";
    const int full_length = std::min(int(dump.size()) - first, compared_frames);
    EXPECT_GE(audible + (full_length - compared), floor->second)
        << pair.sndh << ": audibly equal on " << audible << " of " << compared << " frames, first unequal "
        << first_unequal;
    std::printf("%-28s audibly equal %4d of %4d frames (floor %d), every register %4d\n", pair.sndh.c_str(), audible,
                compared, floor->second, every);
  }
}

}  // namespace
