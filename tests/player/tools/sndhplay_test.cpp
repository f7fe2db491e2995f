// sndhplay run headless (SDL's disk audio driver): keys from a pipe or typed on a terminal,
// how it ends, what it prints, and the terminal left as it was found.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pty_run.h"
#include "run_tool.h"
#include "scratch_dir.h"

namespace {

using tools_test::PtyRun;
using tools_test::PtyStep;
using tools_test::ToolRun;

// Starts the player as a child process and judges it from outside, by its exit code, its printed
// text and the terminal modes. Tests that need no screen go through run(), which hands over the
// keys as piped input; the others use a pseudo-terminal and a list of steps, each with a time, a
// text expected in the output, keys to type and a signal. They share this one tune of eight
// subtunes, whose default is 2: subtune 1 lasts 2 s, and 5, 6 and 7 fail in three different ways.
// The expected lines and durations below depend on that content.
const std::string tune = PLAYER_TEST_DATA "/test_tune.sndh";
// The disk driver writes the samples to a file instead of a sound card, and /dev/null discards
// them. The tests that measure time rely on this driver still taking the samples at playing speed.
const std::vector<std::string> headless = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=/dev/null"};
// The bytes a terminal sends for the right and left arrow keys. The player takes them as next and
// previous subtune, going around both ends: right from 8 gives 1, left from 1 gives 8.
constexpr char right[] = "\033[C";
constexpr char left[] = "\033[D";

class Sndhplay : public tools_test::ScratchDirTest {
 protected:
  // The keys are the child's whole input, so it ends after the last of them. That end does not
  // quit the player: without a q it plays on until nothing is left or a subtune fails.
  ToolRun run(const std::vector<std::string>& args, const std::string& keys = {}) {
    return tools_test::run_tool(SNDHPLAY, args, dir_, keys, headless);
  }
};

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(Sndhplay, RefusesBadCommandLinesAndFiles) {
  std::ofstream(dir_ + "/text.txt") << "no tune here, only words to read\n";
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string says;
  };
  // The codes separate the kinds of failure: 2 for a bad command line, 1 for a path that gives
  // nothing to open, 3 for a file that is read but is no tune. Subtune 9 counts as a command line
  // error although the file must be read to know that it has only 8.
  const std::vector<Case> cases = {
      {{}, 2, "wants at least one file or folder"},   {{tune, "--bogus"}, 2, "unknown option '--bogus'"},
      {{tune, "--subsong", "abc"}, 2, "not 'abc'"},   {{tune, "--subsong", "9"}, 2, "has subtunes 1 to 8"},
      {{dir_}, 1, ": no .sndh files in this folder"}, {{dir_ + "/missing"}, 1, "No such file"},
      {{dir_ + "/text.txt"}, 3, "not a tune"},
  };
  for (const Case& c : cases) {
    const ToolRun r = run(c.args);
    EXPECT_EQ(r.exit_code, c.code) << r.err;
    EXPECT_TRUE(has(r.err, c.says)) << r.err;
  }
  // Calls run_tool directly because run() would set the disk driver, and this case needs a driver
  // name SDL does not have.
  const ToolRun no_device = tools_test::run_tool(SNDHPLAY, {tune}, dir_, "", {"SDL_AUDIODRIVER=nosuchdriver"});
  EXPECT_EQ(no_device.exit_code, 6);
  EXPECT_TRUE(has(no_device.err, "no sound device")) << no_device.err;
  const ToolRun help = run({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_TRUE(has(help.out, "Exit codes"));
}

TEST_F(Sndhplay, EndsByItselfAtTheTaggedLength) {
  const auto began = std::chrono::steady_clock::now();
  const ToolRun r = run({tune, "-s", "1"});  // no keys: the input ends at once, the tune plays on
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(has(r.out, "playing subtune 1/8 of Player test tones, 0:02\n")) << r.out;
  EXPECT_TRUE(has(r.out, "finished subtune 1/8 at 0:02\n")) << r.out;
  // Only a lower bound, 0.1 s under the tune's 2 s: starting the process adds time, while a player
  // that did not wait for the device would finish far sooner.
  EXPECT_GE(took, 1.9) << "played in time with the sound device";
}

TEST_F(Sndhplay, KeysFromAPipeChangeSubtunePauseAndQuit) {
  struct Case {
    std::vector<std::string> args;
    std::string keys;
    std::vector<std::string> lines;  // in this order
  };
  // With no -s the first subtune is the default, 2. In the "np<>Q" case, from 1: n gives 2, p
  // gives 1, < goes around to 8, > comes back to 1, and Q quits like q.
  const std::vector<Case> cases = {
      {{tune}, "q", {"playing subtune 2/8", "quit at 0:00"}},
      {{tune, "-s", "1"}, std::string(right) + right + "q", {"subtune 1/8", "subtune 2/8", "subtune 3/8", "quit"}},
      {{tune, "-s", "8"},
       std::string(right) + left + left + "q",
       {"subtune 8/8", "subtune 1/8", "subtune 8/8", "subtune 7/8", "quit"}},
      {{tune, "-s", "1"}, "np<>Q", {"subtune 1/8", "subtune 2/8", "subtune 1/8", "subtune 8/8", "subtune 1/8", "quit"}},
      {{tune}, "  q", {"paused at 0:00", "resumed at 0:00", "quit at 0:00"}},
  };
  for (const Case& c : cases) {
    const ToolRun r = run(c.args, c.keys);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    size_t at = 0;
    for (const std::string& line : c.lines) {
      at = r.out.find(line, at);
      // Must stop the test here: npos plus one wraps to 0, so the next search would start again
      // from the top and could match out of order.
      ASSERT_NE(at, std::string::npos) << "missing in order: " << line << "\n" << r.out;
      // Starts the next search past this match, so a text listed twice, such as "subtune 1/8", has
      // to be printed twice.
      ++at;
    }
  }
}

// Finds each of `lines` in `text`, in this order.
void expect_in_order(const std::string& text, const std::vector<std::string>& lines) {
  size_t at = 0;
  for (const std::string& line : lines) {
    at = text.find(line, at);
    // A failed ASSERT returns from this helper only; the calling test goes on with its remaining
    // checks.
    ASSERT_NE(at, std::string::npos) << "missing in order: " << line << "\n" << text;
    ++at;
  }
}

TEST_F(Sndhplay, PlaysFilesAndFoldersOneAfterTheOtherPassingOverWhatCannotPlay) {
  std::filesystem::create_directories(dir_ + "/list/sub");
  std::filesystem::copy_file(tune, dir_ + "/list/b.sndh");
  std::filesystem::copy_file(tune, dir_ + "/list/sub/c.SNDH");
  // The name ends in .sndh, so the folder listing takes it in and it counts as file 2 of 4. It
  // fails only when read, which is why the expected output goes from file 1/4 to file 3/4.
  std::ofstream(dir_ + "/list/a.sndh") << "not a tune at all, only words\n";
  std::filesystem::copy_file(tune, dir_ + "/first.sndh");
  const auto began = std::chrono::steady_clock::now();
  const ToolRun r = run({"-s", "1", dir_ + "/first.sndh", dir_ + "/list"});
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  EXPECT_EQ(r.exit_code, 3) << "the first failure's code";
  EXPECT_TRUE(has(r.err, dir_ + "/list/a.sndh: not a tune")) << r.err;
  expect_in_order(r.out, {"file 1/4 " + dir_ + "/first.sndh", "playing subtune 1/8", "finished subtune 1/8 at 0:02",
                          "file 3/4 " + dir_ + "/list/b.sndh", "playing subtune 1/8", "finished subtune 1/8 at 0:02",
                          "file 4/4 " + dir_ + "/list/sub/c.SNDH", "playing subtune 1/8", "finished"});
  EXPECT_GE(took, 5.9) << "three subtunes of 2 s each, in time with the sound device";
  // With -s 1 each of the three good files plays one subtune, 6 s together; the other 3 s are room
  // for starting up on a slow machine.
  EXPECT_LT(took, 9.0) << "and no waiting between them";
}

TEST_F(Sndhplay, EverySubtuneOfAFileFromItsDefaultReportingTheOnesThatCrash) {
  // 2, 3, 4, then 5 (INIT never returns), 6 (PLAY never returns), 7 (crashes), 8, 1: the
  // ones that play take 2 s each; q is typed once the last has started.
  const ToolRun r = run({tune});
  EXPECT_EQ(r.exit_code, 4);
  // Subtune 5 is not expected here because its INIT fails before a playing line is due, whereas 6
  // and 7 fail once they are playing. The order starts at the default and goes around, so it ends
  // with 1.
  expect_in_order(r.out, {"playing subtune 2/8", "playing subtune 3/8", "playing subtune 4/8", "playing subtune 6/8",
                          "playing subtune 7/8", "playing subtune 8/8", "playing subtune 1/8", "finished subtune 1/8"});
  expect_in_order(r.err, {"subtune 5/8: the tune's INIT did not return", "subtune 6/8: the tune's PLAY did not return",
                          "subtune 7/8: the tune's code crashed"});
}

TEST_F(Sndhplay, KeysMoveBetweenFilesSeekAndChangeTheVolume) {
  std::filesystem::copy_file(tune, dir_ + "/a.sndh");
  std::filesystem::copy_file(tune, dir_ + "/b.sndh");
  const std::vector<std::string> files = {dir_ + "/a.sndh", dir_ + "/b.sndh"};
  struct Case {
    std::vector<std::string> args;
    std::string keys;
    std::vector<std::string> lines;  // in this order
  };
  // N and P go around the ends: from file 1, N gives 2, N gives 1, P gives 2. Up and down seek by
  // 10 s and stop at 0:00, and --loop keeps the 2 s length from ending those seeks. Volume starts
  // at 100 and moves by 10 without passing 100, so "-+++--=" gives 90, 100, 100, 100, 90, 80, 90.
  const std::vector<Case> cases = {
      {{"-s", "1", files[0], files[1]}, "NNPq", {"file 1/2", "file 2/2", "file 1/2", "file 2/2", "quit"}},
      {{"-s", "1", files[0], files[1]}, "\033[6~\033[5~q", {"file 1/2", "file 2/2", "file 1/2", "quit"}},
      {{"-s", "1", "--loop", files[0]},
       "\033[A\033[A\033[B\033[B\033[Bq",
       {"at 0:10", "at 0:20", "at 0:10", "at 0:00", "at 0:00", "quit at 0:00"}},
      // Seeking past the end goes on to what follows.
      {{"-s", "1", files[0], files[1]},
       "\033[A",
       {"file 1/2", "at 0:02", "finished subtune 1/8 at 0:02", "file 2/2", "finished"}},
      {{"-s", "1", "--loop", files[0]},
       "-+++--=q",
       {"volume 90%", "volume 100%", "volume 100%", "volume 100%", "volume 90%", "volume 80%", "volume 90%", "quit"}},
  };
  for (const Case& c : cases) {
    const ToolRun r = run(c.args, c.keys);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    expect_in_order(r.out, c.lines);
  }
  // Shuffled: every file once, in some order.
  std::filesystem::copy_file(tune, dir_ + "/c.sndh");
  // The first file plus one for each N makes three, so all the names appear whatever the order,
  // provided the shuffle neither drops nor repeats a file.
  const ToolRun shuffled = run({"--shuffle", "-s", "1", files[0], files[1], dir_ + "/c.sndh"}, "NNq");
  EXPECT_EQ(shuffled.exit_code, 0) << shuffled.err;
  for (const char* name : {"/a.sndh\n", "/b.sndh\n", "/c.sndh\n"}) EXPECT_TRUE(has(shuffled.out, name)) << shuffled.out;
}

TEST_F(Sndhplay, ACrashingSubtuneEndsWithItsReason) {
  const ToolRun r = run({tune, "-s", "7"});
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_TRUE(has(r.err, "subtune 7/8: the tune's code crashed: illegal instruction (vector 4)")) << r.err;
  // Moving onto the crashing subtune with a key ends the same way.
  const ToolRun moved = run({tune, "-s", "8"}, left);
  // Left from subtune 8 lands on 7. The exit code is the crash's own, since no q was sent.
  EXPECT_EQ(moved.exit_code, 4);
  EXPECT_TRUE(has(moved.err, "subtune 7/8: the tune's code crashed")) << moved.err;
  // An INIT that never returns is stopped while the player waits for it in silence.
  const ToolRun init = run({tune, "-s", "5"});
  // Code 4 covers both a crash and an INIT that does not return; only the message tells them
  // apart.
  EXPECT_EQ(init.exit_code, 4);
  EXPECT_TRUE(has(init.err, "subtune 5/8: the tune's INIT did not return")) << init.err;
}

TEST_F(Sndhplay, TerminalShowsTheTuneAndIsRestoredAfterQuit) {
  const PtyRun r = tools_test::run_in_pty(
      SNDHPLAY, {tune}, {{400, "Player test tones", right, 0}, {300, "subtune 3/8", " ", 0}, {300, "[paused]", "q", 0}},
      headless);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(tools_test::same_modes(r.before, r.after));
  // The escape sequences hide the cursor, show it again, and move up nine lines, the height of the
  // screen, so that a redraw lands on top of the last one.
  for (const char* want : {"Player test tones - Demo menu team (2024)", "subtune 2/8", "subtune 3/8", "timer C, 50 Hz",
                           "[paused]", "A   [", "DMA [", "file 1/1 test_tune.sndh   volume 100%",
                           "left/right or p/n subtune", "\033[?25l", "\033[?25h", "\033[9A"})
    EXPECT_TRUE(has(r.output, want)) << "missing: " << want;
  // The cursor comes back last.
  EXPECT_GT(r.output.rfind("\033[?25h"), r.output.rfind("\033[?25l"));
  EXPECT_FALSE(has(r.output, "CRITICAL")) << "SDL's own lines stay off the screen";
}

TEST_F(Sndhplay, AFileThatCannotPlayIsReportedAboveTheScreen) {
  std::ofstream(dir_ + "/text.sndh") << "not a tune at all, only words\n";
  const PtyRun r = tools_test::run_in_pty(SNDHPLAY, {"-s", "1", tune, dir_ + "/text.sndh", tune},
                                          {{300, "file 1/3", "N", 0}, {300, "file 3/3", "q", 0}}, headless);
  // N moves to file 2, which fails, and the player goes on to file 3 by itself. Quitting there
  // with q still gives the code of the earlier failure.
  EXPECT_EQ(r.exit_code, 3) << r.output;
  const size_t report = r.output.find("sndhplay: " + dir_ + "/text.sndh: not a tune");
  ASSERT_NE(report, std::string::npos) << r.output;
  // The screen's lines were cleared before it, and drawn again whole after it.
  EXPECT_TRUE(has(r.output.substr(0, report), "\033[9A\r\033[J")) << r.output;
  EXPECT_TRUE(has(r.output.substr(report), "Player test tones - Demo menu team (2024)"));
  EXPECT_TRUE(has(r.output.substr(report), "file 3/3 test_tune.sndh"));
}

TEST_F(Sndhplay, AResizeRedrawsTheScreenWithLinesThatFit) {
  // The pty starts 0 columns wide (taken as 80); then 30.
  tools_test::PtyStep narrow{400, "A   [", "", 0};
  narrow.columns = 30;
  // The first step types nothing and only changes the width. The second looks for the full clear
  // that follows a resize, so q is not sent before the resize has been handled.
  const PtyRun r = tools_test::run_in_pty(SNDHPLAY, {tune}, {narrow, {300, "\033[2J", "q", 0}}, headless);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  // Takes the last clear, so that lines drawn at the old width are not measured below.
  const size_t cleared = r.output.rfind("\033[2J\033[H");
  ASSERT_NE(cleared, std::string::npos) << r.output;
  EXPECT_TRUE(has(r.output.substr(0, cleared), "+/- volume   space pause   q quit"));
  // Every line drawn since fits in 29 columns (the title line is cut, the bars are not).
  std::string after = r.output.substr(cleared);
  size_t lines = 0;
  for (size_t start = 0, end; (end = after.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = after.substr(start, end - start);
    // The visible text follows the last erase-line sequence, which is three bytes long, hence the
    // 3 below. Sizes are in bytes and equal columns only while the text is ASCII.
    const size_t text = line.rfind("\033[K");
    if (text != std::string::npos) line = line.substr(text + 3);
    if (!line.empty() && line.back() == '\r') line.pop_back();  // the terminal's own line end
    EXPECT_LE(line.size(), 29u) << line;
    ++lines;
  }
  // Keeps the width check from passing because the loop found few lines or none.
  EXPECT_GE(lines, 7u);
  // The whole title has 41 characters; its first 29 end exactly after "menu".
  EXPECT_TRUE(has(after, "Player test tones - Demo menu\r\n")) << after;
  EXPECT_TRUE(has(after, "A   [")) << after;
}

TEST_F(Sndhplay, LevelBarsMoveWithTheSound) {
  // Subtune 1 plays channel A at level 15 for its first second.
  const PtyRun r = tools_test::run_in_pty(SNDHPLAY, {tune, "-s", "1"}, {{0, "A   [#", "q", 0}}, headless);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(has(r.output, "A   [###############]")) << r.output;
  EXPECT_TRUE(has(r.output, "B   [               ]"));
  // Subtune 4 plays DMA sound only.
  const PtyRun dma = tools_test::run_in_pty(SNDHPLAY, {tune, "-s", "4"}, {{0, "DMA [#", "q", 0}}, headless);
  EXPECT_EQ(dma.exit_code, 0);
  EXPECT_TRUE(has(dma.output, "DMA [#")) << dma.output;
  EXPECT_TRUE(has(dma.output, "A   [               ]"));
}

TEST_F(Sndhplay, SignalsEndItWithTheTerminalRestored) {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    const PtyRun r = tools_test::run_in_pty(SNDHPLAY, {tune, "--loop"}, {{400, "A   [", "", sig}}, headless);
    // The player has to die of the signal itself, not turn it into an exit code, and still put the
    // terminal back first. Looping keeps the tune from ending before the signal arrives.
    EXPECT_EQ(r.signal, sig) << r.output;
    EXPECT_TRUE(tools_test::same_modes(r.before, r.after)) << sig;
    EXPECT_TRUE(has(r.output, "\033[?25h")) << sig;
  }
  // Ctrl-Z stops it, the shell's fg (SIGCONT) brings it back in raw mode, and q still quits.
  const PtyRun stopped = tools_test::run_in_pty(
      SNDHPLAY, {tune, "--loop"}, {{400, "A   [", "\x1a", 0}, {300, "", "", SIGCONT}, {300, "", "q", 0}}, headless);
  // The q is sent without Enter, so a terminal left in line mode after SIGCONT would not pass it
  // on, and the run could not end with 0 this way.
  EXPECT_EQ(stopped.exit_code, 0) << stopped.output;
  EXPECT_TRUE(tools_test::same_modes(stopped.before, stopped.after));
  // Ctrl-C typed on the terminal.
  const PtyRun typed = tools_test::run_in_pty(SNDHPLAY, {tune, "--loop"}, {{400, "A   [", "\x03", 0}}, headless);
  EXPECT_EQ(typed.signal, SIGINT);
  EXPECT_TRUE(tools_test::same_modes(typed.before, typed.after));
}

TEST_F(Sndhplay, PauseStopsTheClock) {
  // 2 s of tune with a 1 s pause in it cannot end before 3 s have passed.
  const auto began = std::chrono::steady_clock::now();
  const PtyRun r = tools_test::run_in_pty(SNDHPLAY, {tune, "-s", "1"},
                                          {{300, "A   [", " ", 0}, {1000, "[paused]", " ", 0}}, headless);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  EXPECT_EQ(r.exit_code, 0);
  // 2 s of sound plus the 1 s pause, less 0.1 s of tolerance. The shown clock still ends at 0:02,
  // as paused time is not counted.
  EXPECT_GE(took, 2.9);
  EXPECT_TRUE(has(r.output, "0:02 / 0:02")) << r.output;
}

}  // namespace
