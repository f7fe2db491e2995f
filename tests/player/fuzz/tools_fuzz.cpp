// libFuzzer entry for the tune tools' outside inputs: sndh2wav's command line, the --info text
// and the players' lines over any tune header, and the key decoder. The input is NUL-separated
// arguments, then two NULs, then the tune's bytes. Every command line must be either refused with
// one line or give values inside their ranges; every header must print without reading outside it.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "player/ice.h"
#include "player/machine.h"
#include "player/sndh.h"
#include "tools/player/player_screen.h"
#include "tools/player/sndh2wav_options.h"
#include "tools/player/terminal.h"
#include "tools/player/tune_info_text.h"
#include "tools/player/tune_length.h"

namespace {

void check_command_line(std::string_view text) {
  std::vector<std::string> args{"sndh2wav"};
  size_t start = 0;
  while (start <= text.size() && args.size() < 32) {
    const size_t end = std::min(text.find('\0', start), text.size());
    args.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  const tools::Sndh2wavCommand c = tools::parse_sndh2wav_options(argv);
  if (!c.error.empty()) {
    if (c.error.find('\n') != std::string::npos) std::abort();
    return;
  }
  const tools::Sndh2wavOptions& o = c.options;
  if (o.help) return;
  if (o.subsong < 0 || o.subsong > tools::max_subsong || o.rate < tools::min_rate || o.rate > tools::max_rate ||
      o.mute > 15 || !(o.seconds >= 0 && o.seconds <= tools::max_seconds) ||
      !(o.fade >= 0 && o.fade <= tools::max_seconds) || o.in.empty() || (o.all && o.subsong != 0) ||
      (!o.info && o.out.empty()))
    std::abort();
}

void check_header(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> unpacked;
  if (player::is_ice(bytes)) {
    auto r = player::ice_unpack(bytes, player::MemoryMap::max_image);
    if (!r) return;
    unpacked = std::move(*r.value);
    bytes = unpacked;
  }
  auto header = player::read_sndh_header(bytes);
  if (!header) return;
  const player::SndhInfo& info = *header.value;
  const std::string text = tools::tune_info_text(info);
  if (text.empty()) std::abort();
  for (int n = 1; n <= info.subsong_count; ++n) {
    const tools::TuneLength l = tools::tune_length(info, n, 0, 60);
    if (!(l.seconds > 0 && l.seconds <= tools::max_seconds)) std::abort();
    tools::ScreenState s;
    s.info = &info;
    s.subsong = n;
    s.length = l.seconds;
    s.elapsed = l.seconds;
    s.levels = {15, 16, -1, 7};
    if (tools::screen_lines(s).size() != 9) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const size_t split = all.find(std::string_view("\0\0", 2));
  const std::string_view args = all.substr(0, split);
  check_command_line(args);
  tools::KeyDecoder keys;
  for (size_t i = 0; i < args.size(); i += 3) keys.feed(args.substr(i, 3));
  if (split != std::string_view::npos) check_header(std::span(data + split + 2, size - split - 2));
  return 0;
}
