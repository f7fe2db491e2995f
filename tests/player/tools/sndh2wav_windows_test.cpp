// sndh2wav on Windows: the temporary beside OUT gone however the tool ends, read-only files kept,
// devices written in place.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "sndh2wav_fixture.h"
#include "windows_child.h"

namespace {

using namespace tools_test;

// Opened for a child to inherit: where its standard streams go when nobody reads them.
struct NulHandle {
  HANDLE h;
  NulHandle() {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    h = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                    0, nullptr);
  }
  ~NulHandle() { CloseHandle(h); }
  NulHandle(const NulHandle&) = delete;
  NulHandle& operator=(const NulHandle&) = delete;
};

TEST_F(Sndh2wav, AKillMidRenderLeavesNoTemporaryAndKeepsTheOldFile) {
  // Ended from outside, the tool runs none of its own code: the system removes the temporary.
  std::ofstream(path("o.wav")) << "precious";
  const NulHandle nul;
  Child child(SNDH2WAV, {plain_tune, path("o.wav"), "-s", "1", "-t", "3600"}, nul.h, nul.h, nul.h);
  ASSERT_TRUE(child.started());
  EXPECT_TRUE(wait_for_rendering("o.wav"));
  child.terminate(1);
  EXPECT_EQ(child.wait(), 1);
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"o.wav"});
  EXPECT_EQ(slurp(path("o.wav")), "precious");
}

TEST_F(Sndh2wav, ReplacingFilesAndWritingDevices) {
  // A success replaces OUT and leaves nothing beside it.
  std::ofstream(path("old.wav")) << "old";
  ASSERT_EQ(run({plain_tune, path("old.wav"), "-s", "1", "-t", "0.1"}).exit_code, 0);
  EXPECT_TRUE(wav("old.wav").ok);
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"old.wav"});

  // A read-only OUT is refused before anything is rendered, and stays as it was.
  std::ofstream(path("kept.wav")) << "precious";
  ASSERT_TRUE(SetFileAttributesW(wide(path("kept.wav")).c_str(), FILE_ATTRIBUTE_READONLY));
  const ToolRun refused = run({plain_tune, path("kept.wav"), "-s", "1", "-t", "0.1"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.err.find("kept.wav: cannot create: Permission denied\n"), std::string::npos) << refused.err;
  EXPECT_EQ(slurp(path("kept.wav")), "precious");
  SetFileAttributesW(wide(path("kept.wav")).c_str(), FILE_ATTRIBUTE_NORMAL);

  // A device is written in place: nothing is made beside it.
  const ToolRun null = run({plain_tune, "NUL", "-s", "1", "-t", "0.1"});
  EXPECT_EQ(null.exit_code, 0) << null.err;
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"kept.wav", "old.wav"}));
}

}  // namespace
