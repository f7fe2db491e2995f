// Runs the program headless with a key script and writes chosen frames as pictures.
//
//   demoframes [--key PHASE:FRAME:KEY]... [--frame PHASE:FRAME]... [--out DIR] [--ppm]
//
// PHASE is chooser, boot, flash or menu; frame 1 is the first frame of that phase's loop. KEY is
// f1, f2, escape or a virtual-key number; it goes down after that frame and up after the next.
// Frames are written as DIR/PHASE-frame-N.png. The run stops after the last frame asked for, or
// when the program ends.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <utility>

#include "app/program.h"
#include "present/headless_platform.h"
#include "tools/app/picture_file.h"

namespace {

struct StopRun {};

bool parse_int(std::string_view text, std::int64_t& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc{} && end == text.data() + text.size();
}

bool parse_key(std::string_view name, std::int32_t& key) {
  if (name == "f1") return key = present::key_f1, true;
  if (name == "f2") return key = present::key_f2, true;
  if (name == "escape" || name == "esc") return key = present::key_escape, true;
  std::int64_t v = 0;
  if (!parse_int(name, v) || v < 0 || v > 255) return false;
  key = static_cast<std::int32_t>(v);
  return true;
}

// Splits "a:b[:c]" into its parts.
std::vector<std::string_view> split(std::string_view text) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto colon = text.find(':');
    parts.push_back(text.substr(0, colon));
    if (colon == std::string_view::npos) return parts;
    text.remove_prefix(colon + 1);
  }
}

int usage() {
  std::fprintf(stderr, "usage: demoframes [--key PHASE:FRAME:KEY]... [--frame PHASE:FRAME]... [--out DIR] [--ppm]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  present::HeadlessPlatform platform;
  std::set<std::pair<std::string, std::int64_t>> wanted;
  std::string out_dir = ".";
  bool ppm = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--ppm") {
      ppm = true;
    } else if (arg == "--out" && has_value) {
      out_dir = argv[++i];
    } else if (arg == "--key" && has_value) {
      const auto parts = split(argv[++i]);
      std::int64_t frame = 0;
      std::int32_t key = 0;
      if (parts.size() != 3 || !parse_int(parts[1], frame) || frame < 0 || !parse_key(parts[2], key)) return usage();
      platform.press_key(std::string(parts[0]), frame, key);
    } else if (arg == "--frame" && has_value) {
      const auto parts = split(argv[++i]);
      std::int64_t frame = 0;
      if (parts.size() != 2 || !parse_int(parts[1], frame) || frame < 1) return usage();
      wanted.emplace(std::string(parts[0]), frame);
    } else {
      return usage();
    }
  }
  std::filesystem::create_directories(out_dir);

  std::size_t written = 0;
  bool failed = false;
  platform.set_frame_observer([&](const std::string& phase, std::int64_t frame, const present::Surface& pixels) {
    if (!wanted.contains({phase, frame})) return;
    const std::string path = out_dir + "/" + phase + "-frame-" + std::to_string(frame) + (ppm ? ".ppm" : ".png");
    if (!(ppm ? tools::write_ppm(path, pixels) : tools::write_png(path, pixels))) {
      std::fprintf(stderr, "demoframes: cannot write %s\n", path.c_str());
      failed = true;
    }
    if (++written == wanted.size()) throw StopRun{};
  });

  int code = 0;
  try {
    code = app::run_program(platform);
  } catch (const StopRun&) {
  }
  std::fprintf(
      stderr, "demoframes: %zu of %zu frames written, %lld frames run, program %s\n", written, wanted.size(),
      static_cast<long long>(platform.frames_total()),
      written == wanted.size() && !wanted.empty() ? "stopped" : ("ended with code " + std::to_string(code)).c_str());
  return failed || written != wanted.size() ? 1 : 0;
}
