// What the tests of sndh2wav share: the fixture tunes, a scratch folder the tool runs in, and
// readings of what it wrote.
#pragma once
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "run_tool.h"
#include "scratch_dir.h"
#include "wav_reader.h"

namespace tools_test {

inline const std::string plain_tune = PLAYER_TEST_DATA "/test_tune.sndh";
inline const std::string packed_tune = ASSET_DATA "/menu_tune.ice";
inline const std::string trace_tune = PLAYER_TEST_DATA "/ym_trace_tune.sndh";

class Sndh2wav : public ScratchDirTest {
 protected:
  ToolRun run(const std::vector<std::string>& args) { return run_tool(SNDH2WAV, args, dir_); }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    std::ofstream(path(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path(name);
  }
  Wav wav(const std::string& name) const { return parse_wav(slurp(path(name))); }
  // Waits (up to 10 s) until a temporary beside `out` has grown past its header: the render is
  // under way.
  bool wait_for_rendering(const std::string& out) const;
};

inline double rms(const std::vector<std::int16_t>& s, size_t from, size_t to, size_t step = 1) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = from; i < to; i += step, ++n) sum += double(s[i]) * s[i];
  return n ? std::sqrt(sum / double(n)) : 0;
}

// Names in the scratch folder other than the tool's own stdout and stderr files.
inline std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name != "stdout" && name != "stderr") names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

inline bool Sndh2wav::wait_for_rendering(const std::string& out) const {
  for (int i = 0; i < 2000; ++i) {
    for (const std::string& name : names_in(dir_)) {
      std::error_code gone;  // the temporary may vanish under us
      if (name != out && std::filesystem::file_size(path(name), gone) > 100000 && !gone) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace tools_test
