// sndh2wav on Linux: a terminal for the progress line, signals and file size limits mid-render,
// file modes and links kept, and the tool's output through /dev files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "pty_run.h"
#include "sndh2wav_fixture.h"

namespace {

using namespace tools_test;

// run() collects standard error in a file, where the progress line must not appear. No length is
// asked for, so the total in the terminal's text is the tag's: 2 s for subtune 1.
TEST_F(Sndh2wav, ProgressOnlyWhenStandardErrorIsATerminal) {
  const ToolRun piped = run({plain_tune, path("p.wav"), "-s", "1"});
  EXPECT_EQ(piped.err, "");
  const PtyRun tty = run_in_pty(SNDH2WAV, {plain_tune, path("t.wav"), "-s", "1"}, {});
  EXPECT_EQ(tty.exit_code, 0);
  EXPECT_NE(tty.output.find(" / 2.0 s "), std::string::npos) << tty.output;
}

TEST_F(Sndh2wav, FailureWhileWritingKeepsTheOldFileAndLeavesNoTemporary) {
  // A file size limit fails the writes part-way, as a full disk does.
  struct Case {
    std::string limit;  // ulimit -f, in blocks; the tool's stderr file must still take its line
    bool existing;
  };
  // Two seconds at 44100 Hz take 2 * 44100 * 4 = 352800 bytes of samples, well past 64 blocks
  // whether the shell counts 512 or 1024 bytes to a block.
  for (const Case& c : {Case{"64", true}, Case{"64", false}, Case{"1", true}}) {
    if (c.existing) std::ofstream(path("o.wav")) << "precious";
    // The shell takes SNDH2WAV as $0 and the rest as "$@". exec keeps the limit and puts the tool
    // in the shell's place, so the exit code is the tool's own.
    const ToolRun r = run_tool(
        "/bin/sh",
        {"-c", "ulimit -f " + c.limit + " && exec \"$0\" \"$@\"", SNDH2WAV, plain_tune, path("o.wav"), "-s", "1"},
        dir_);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find("o.wav: cannot write: File too large"), std::string::npos) << r.err;
    // The first line break is also the last character. Empty text would pass too, since 0 - 1
    // wraps to npos, but the check above has ruled that out.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    EXPECT_EQ(r.out, "") << "no word of success";
    EXPECT_EQ(names_in(dir_), c.existing ? std::vector<std::string>{"o.wav"} : std::vector<std::string>{});
    if (c.existing) {
      EXPECT_EQ(slurp(path("o.wav")), "precious");
    }
    std::filesystem::remove(path("o.wav"));
  }
}

TEST_F(Sndh2wav, AFullDeviceIsWrittenInPlaceAndFailsWithOneLine) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const ToolRun r = run({plain_tune, "/dev/full", "-s", "1"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "sndh2wav: /dev/full: cannot write: No space left on device\n");
  EXPECT_EQ(r.out, "");
  // A device is never replaced, and nothing was made beside it.
  const ToolRun null = run({plain_tune, "/dev/null", "-s", "1", "-t", "0.1"});
  EXPECT_EQ(null.exit_code, 0) << null.err;
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

TEST_F(Sndh2wav, ASignalMidRenderRemovesTheTemporaryAndKeepsTheOldFile) {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    std::ofstream(path("o.wav")) << "precious";
    const pid_t pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execl(SNDH2WAV, SNDH2WAV, plain_tune.c_str(), path("o.wav").c_str(), "-s", "1", "-t", "3600", nullptr);
      _exit(127);
    }
    // The signal must land while the temporary exists. An hour of sound was asked for, so the
    // render is still running once the wait ends.
    EXPECT_TRUE(wait_for_rendering("o.wav"));
    kill(pid, sig);
    int status = 0;
    waitpid(pid, &status, 0);
    // The tool has to die of the signal itself; cleaning up and then exiting with a code would
    // fail here.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig << " " << status;
    EXPECT_EQ(names_in(dir_), std::vector<std::string>{"o.wav"}) << sig;
    EXPECT_EQ(slurp(path("o.wav")), "precious") << sig;
  }
}

TEST_F(Sndh2wav, ASuccessReplacesOutWithItsModeOrANewFilesMode) {
  std::ofstream(path("old.wav")) << "old";
  // 0640 differs from the 0644 a new file gets under umask 022, so the check below tells a kept
  // mode from a fresh one.
  std::filesystem::permissions(path("old.wav"), std::filesystem::perms(0640));
  std::filesystem::create_symlink("old.wav", path("link.wav"));
  ASSERT_EQ(run({plain_tune, path("link.wav"), "-s", "1", "-t", "0.1"}).exit_code, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(path("link.wav"))) << "the link stays, its file is replaced";
  EXPECT_TRUE(wav("old.wav").ok);
  struct stat st {};
  ASSERT_EQ(stat(path("old.wav").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // The mask belongs to the whole process and the child inherits it: 0666 without 022 leaves 0644.
  // It is put back before an assertion can leave the test.
  const mode_t mask = umask(022);
  const ToolRun r = run({plain_tune, path("new.wav"), "-s", "1", "-t", "0.1"});
  umask(mask);
  ASSERT_EQ(r.exit_code, 0);
  ASSERT_EQ(stat(path("new.wav").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"link.wav", "new.wav", "old.wav"}));
}

TEST_F(Sndh2wav, DevStdoutIsStandardOutput) {
  ASSERT_EQ(run({plain_tune, path("file.wav"), "-s", "1", "-t", "0.5"}).exit_code, 0);
  const ToolRun r = run({plain_tune, "/dev/stdout", "-s", "1", "-t", "0.5"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // r.out holds what the tool sent to /dev/stdout, which must decode to the same samples as the
  // named file.
  const Wav piped = parse_wav(r.out);
  ASSERT_TRUE(piped.ok);
  EXPECT_EQ(piped.samples, wav("file.wav").samples);
  // The one human line goes to standard error.
  EXPECT_EQ(r.err.find("standard output: Player test tones"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Player test tones - Demo menu team, subtune 1 of 8"), std::string::npos) << r.err;
}

}  // namespace
