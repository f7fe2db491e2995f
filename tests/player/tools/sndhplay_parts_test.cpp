// sndhplay's parts without a sound device: the play list and its order, the deck that goes from
// one subtune to the next without a gap, the keys and the screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "deck.h"
#include "play_list.h"
#include "player_screen.h"
#include "scratch_dir.h"
#include "terminal.h"
#include "tune.h"
#include "tune_file.h"

namespace {

using namespace tools;
namespace fs = std::filesystem;

const std::string test_tune = PLAYER_TEST_DATA "/test_tune.sndh";

class PlayListTest : public tools_test::ScratchDirTest {
 protected:
  void touch(const std::string& relative) {
    fs::create_directories(fs::path(dir_ + "/" + relative).parent_path());
    std::ofstream(dir_ + "/" + relative) << "x";
  }
};

TEST_F(PlayListTest, FoldersGiveTheirTunesSortedAtAnyDepthBetweenFilesInTheOrderGiven) {
  for (const char* f : {"b/z.sndh", "b/a.SNDH", "b/deep/m.Sndh", "b/notes.txt", "b/sndh", "empty/readme"}) touch(f);
  fs::create_directories(dir_ + "/b/x.sndh");  // a folder with a tune's name is no tune
  const PlayList list = make_play_list({"first.sndh", dir_ + "/b", "missing.sndh", dir_ + "/empty"});
  const std::vector<std::string> want = {"first.sndh", dir_ + "/b/a.SNDH", dir_ + "/b/deep/m.Sndh", dir_ + "/b/z.sndh",
                                         "missing.sndh"};
  EXPECT_EQ(list.files, want);
  ASSERT_EQ(list.problems.size(), 1u);
  EXPECT_EQ(list.problems[0], dir_ + "/empty: no .sndh files in this folder");
}

TEST_F(PlayListTest, ShuffleKeepsEveryFileAndRepeatsWithItsSeed) {
  PlayList list;
  for (int i = 0; i < 20; ++i) list.files.push_back(std::to_string(i));
  PlayList a = list, b = list, c = list;
  shuffle_play_list(a, 1);
  shuffle_play_list(b, 1);
  shuffle_play_list(c, 2);
  EXPECT_EQ(a.files, b.files);
  EXPECT_NE(a.files, list.files);
  EXPECT_NE(a.files, c.files);
  std::sort(a.files.begin(), a.files.end());
  std::sort(list.files.begin(), list.files.end());
  EXPECT_EQ(a.files, list.files);
}

// Walks the order from `start` (0: the first file's first item) as the player does.
std::vector<PlayItem> walk(const PlayOrder& order, int count, int default_subsong, int start) {
  std::vector<PlayItem> seen;
  std::optional<PlayItem> at = PlayItem{0, start != 0 ? start : order.first_subsong(default_subsong)};
  while (at && seen.size() < 50) {
    if (at->subsong == 0) at->subsong = order.first_subsong(default_subsong);
    seen.push_back(*at);
    at = order.after(*at, count, default_subsong);
  }
  return seen;
}

TEST(PlayOrder, EverySubtuneOnceFromTheDefaultThenTheNextFile) {
  struct Case {
    int files, only, count, default_subsong, start;
    std::vector<PlayItem> want;
  };
  const std::vector<Case> cases = {
      {1, 0, 4, 2, 0, {{0, 2}, {0, 3}, {0, 4}, {0, 1}}},
      {2, 0, 3, 1, 0, {{0, 1}, {0, 2}, {0, 3}, {1, 1}, {1, 2}, {1, 3}}},
      {1, 0, 1, 1, 0, {{0, 1}}},
      {3, 2, 4, 1, 0, {{0, 2}, {1, 2}, {2, 2}}},  // one subtune asked for: that one of each file
      {1, 0, 4, 2, 3, {{0, 3}, {0, 4}, {0, 1}}},  // moved to by a key: on from there to the default

  };
  for (const Case& c : cases) {
    const PlayOrder order(c.files, c.only);
    EXPECT_EQ(walk(order, c.count, c.default_subsong, c.start), c.want) << c.count << " " << c.start;
  }
  // A file that could not be read (count 0) goes straight to the next file.
  const PlayOrder order(2, 0);
  EXPECT_EQ(order.after({0, 3}, 0, 0), (PlayItem{1, 0}));
  EXPECT_EQ(order.after({1, 3}, 0, 0), std::nullopt);
  // Moving by file goes around both ends.
  EXPECT_EQ(order.other_file({1, 4}, 1), (PlayItem{0, 0}));
  EXPECT_EQ(order.other_file({0, 4}, -1), (PlayItem{1, 0}));
}

// A started subtune of the test tune, as the player prepares it.
Track track(int subsong, std::uint64_t length, int serial) {
  const TuneFile file = read_tune_file(test_tune);
  auto tune = std::make_unique<Tune>();
  EXPECT_EQ(tune->load(file.bytes), SNDHR_OK);
  EXPECT_EQ(tune->set_output(44100, 2), SNDHR_OK);
  EXPECT_EQ(tune->start(subsong), SNDHR_OK);
  Track t;
  t.tune = std::move(tune);
  t.subsong = subsong;
  t.length = length;
  t.serial = serial;
  return t;
}

// The first `frames` frames of a subtune rendered alone.
std::vector<std::int16_t> alone(int subsong, size_t frames) {
  Track t = track(subsong, 0, 0);
  std::vector<std::int16_t> out(frames * 2);
  t.tune->render(out);
  return out;
}

bool silent(std::span<const std::int16_t> s) {
  return std::all_of(s.begin(), s.end(), [](std::int16_t v) { return v == 0; });
}

TEST(Deck, TheQueuedSubtuneTakesOverAtTheExactFrameWhereTheFirstEnds) {
  Deck deck(2);
  deck.play_now(track(1, 1000, 1));
  deck.queue(track(3, 1500, 2));
  std::vector<std::int16_t> out(4096 * 2, 1);
  deck.render(out);  // one call that spans both ends
  const std::vector<std::int16_t> first = alone(1, 1000), second = alone(3, 1500);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), out.begin()));
  EXPECT_TRUE(std::equal(second.begin(), second.end(), out.begin() + 2000));
  EXPECT_FALSE(silent(std::span(out).subspan(2000, 3000)));
  EXPECT_TRUE(silent(std::span(out).subspan(5000)));  // nothing left: silence
  EXPECT_EQ(deck.current(), nullptr);
  const std::vector<Track> retired = deck.take_retired();
  ASSERT_EQ(retired.size(), 2u);
  EXPECT_EQ(retired[0].serial, 1);
  EXPECT_EQ(retired[0].played, 1000u);
  EXPECT_EQ(retired[1].played, 1500u);
  EXPECT_TRUE(deck.take_retired().empty());
}

TEST(Deck, ACrashedSubtuneRetiresAndTheQueuedOnePlays) {
  Deck deck(2);
  deck.play_now(track(7, 0, 1));  // its first PLAY runs an illegal instruction
  deck.queue(track(1, 0, 2));
  std::vector<std::int16_t> out(2048 * 2);
  deck.render(out);  // the rest of the call after the crash is silence; the switch comes with the next
  deck.render(out);
  const std::vector<Track> retired = deck.take_retired();
  ASSERT_EQ(retired.size(), 1u);
  EXPECT_TRUE(retired[0].tune->crashed());
  ASSERT_NE(deck.current(), nullptr);
  EXPECT_EQ(deck.current()->serial, 2);
  EXPECT_FALSE(silent(out));
}

TEST(Deck, PlayingNowRetiresTheCurrentAndDropsTheQueued) {
  Deck deck(2);
  deck.play_now(track(1, 0, 1));
  deck.queue(track(2, 0, 2));
  deck.play_now(track(3, 0, 3));
  EXPECT_FALSE(deck.has_queued());
  EXPECT_EQ(deck.current()->serial, 3);
  const std::vector<Track> retired = deck.take_retired();
  ASSERT_EQ(retired.size(), 1u);
  EXPECT_EQ(retired[0].serial, 1);
}

TEST(Deck, VolumeScalesWhatIsRendered) {
  const std::vector<std::int16_t> full = alone(1, 512);
  for (const int volume : {0, 50, 100}) {
    Deck deck(2);
    deck.play_now(track(1, 0, 1));
    deck.set_volume(volume);
    std::vector<std::int16_t> out(512 * 2);
    deck.render(out);
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], full[i] * volume / 100) << volume << " at " << i;
  }
}

TEST(Deck, SeekingRendersAheadWithoutPassingTheEnd) {
  Deck deck(2);
  deck.play_now(track(1, 44100, 1));
  deck.skip(10000);
  EXPECT_EQ(deck.current()->played, 10000u);
  std::vector<std::int16_t> out(100 * 2);
  deck.render(out);
  const std::vector<std::int16_t> later = alone(1, 10100);
  EXPECT_TRUE(std::equal(out.begin(), out.end(), later.begin() + 20000)) << "the same sound as if it had played";
  deck.skip(1u << 30);
  EXPECT_EQ(deck.current()->played, 44100u);  // at the end, retired by the next render
  deck.render(out);
  EXPECT_EQ(deck.current(), nullptr);
  // What is queued after the end came plays at once.
  deck.queue(track(2, 0, 2));
  ASSERT_NE(deck.current(), nullptr);
  EXPECT_EQ(deck.current()->serial, 2);
}

TEST(KeyDecoder, EveryKeyAndSplitSequences) {
  struct Case {
    std::vector<std::string> chunks;
    std::vector<Key> want;
  };
  const std::vector<Case> cases = {
      {{"qQ "}, {Key::quit, Key::quit, Key::pause}},
      {{"np<>"}, {Key::next, Key::previous, Key::previous, Key::next}},
      {{"NP"}, {Key::next_file, Key::previous_file}},
      {{"+=-"}, {Key::louder, Key::louder, Key::quieter}},
      {{"\033[A\033[B\033[C\033[D"}, {Key::forward, Key::back, Key::next, Key::previous}},
      {{"\033OA\033OD"}, {Key::forward, Key::previous}},
      {{"\033[5~\033[6~"}, {Key::previous_file, Key::next_file}},
      {{"\033", "[", "6", "~q"}, {Key::next_file, Key::quit}},
      {{"\033[", "C"}, {Key::next}},
      {{"\033[2~x\033[H"}, {}},  // other keys do nothing
  };
  for (const Case& c : cases) {
    KeyDecoder d;
    std::vector<Key> got;
    for (const std::string& chunk : c.chunks) {
      const std::vector<Key> keys = d.feed(chunk);
      got.insert(got.end(), keys.begin(), keys.end());
    }
    EXPECT_EQ(got, c.want) << c.chunks[0];
  }
}

TEST(PlayerScreen, ShowsTheFileTheVolumeAndEveryKey) {
  player::SndhInfo info;
  info.title = "Tune";
  info.composer = "Someone";
  info.year = "1989";
  info.subsong_count = 3;
  ScreenState s;
  s.info = &info;
  s.subsong = 2;
  s.elapsed = 65;
  s.length = 120;
  s.file = "/music/folder/tune.sndh";
  s.file_number = 4;
  s.file_count = 12;
  s.volume = 70;
  const std::vector<std::string> lines = screen_lines(s);
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], "Tune - Someone (1989)");
  EXPECT_EQ(lines[1].substr(0, 28), "subtune 2/3   1:05 / 2:00   ");
  EXPECT_EQ(lines[2], "file 4/12 tune.sndh   volume 70%");
  const std::string keys = lines[7] + "\n" + lines[8];
  for (const char* key : {"left/right or p/n", "PgUp/PgDn or P/N", "up/down", "+/-", "space", "q quit"})
    EXPECT_NE(keys.find(key), std::string::npos) << key;
}

}  // namespace
