/*
 * Formats a ScreenState as lines of text and draws nothing itself. screen_lines() builds the whole
 * screen anew on each call, keeping nothing in between, and takes its subtune wording from
 * subtune_text(). The state's `info` must point to a tune's details before the call.
 */
#include "player_screen.h"

#include <algorithm>
#include <filesystem>

#include "tune_info_text.h"

namespace tools {

namespace {

constexpr int max_level = 15;
constexpr std::array<const char*, 4> sources = {"A  ", "B  ", "C  ", "DMA"};

// Filled in place: GCC 12 at -O3 reports a false overlapping copy for a chain of string +.
std::string bar(int level) {
  // Level 5 gives 5 marks and 10 spaces; clamping keeps the fill from reaching the closing
  // bracket.
  const int n = std::clamp(level, 0, max_level);
  std::string s(size_t(max_level) + 2, ' ');
  s.front() = '[';
  s.back() = ']';
  std::fill_n(s.begin() + 1, n, '#');
  return s;
}

}  // namespace

std::string subtune_text(const player::SndhInfo& info, int subsong) {
  std::string s = "subtune " + std::to_string(subsong) + "/" + std::to_string(info.subsong_count);
  // Subsong 0 wraps to a huge index here, which the >= 1 test below keeps from being used.
  const size_t i = size_t(subsong - 1);
  if (subsong >= 1 && i < info.subsong_names.size() && !info.subsong_names[i].empty())
    s += " '" + info.subsong_names[i] + "'";
  return s;
}

std::vector<std::string> screen_lines(const ScreenState& s) {
  const player::SndhInfo& info = *s.info;
  std::vector<std::string> lines;
  std::string title = title_text(info);
  if (!info.composer.empty()) title += " - " + info.composer;
  if (!info.year.empty()) title += " (" + info.year + ")";
  lines.push_back(title);
  std::string status = subtune_text(info, s.subsong) + "   " + elapsed_text(s.elapsed);
  status += " / " + (s.loop ? std::string("loop") : clock_text(s.length));
  status += "   " + replay_text(info);
  // Joined to the status line, so that pausing leaves the screen at nine lines.
  if (s.paused) status += "   [paused]";
  lines.push_back(status);
  lines.push_back("file " + std::to_string(s.file_number) + "/" + std::to_string(s.file_count) + " " +
                  std::filesystem::path(s.file).filename().string() + "   volume " + std::to_string(s.volume) + "%");
  // Names and levels pair up by index, so both arrays must keep the same order.
  for (size_t c = 0; c < sources.size(); ++c) lines.push_back(std::string(sources[c]) + " " + bar(s.levels[c]));
  lines.push_back("left/right or p/n subtune   PgUp/PgDn or P/N file   up/down seek 10 s");
  lines.push_back("+/- volume   space pause   q quit");
  return lines;
}

}  // namespace tools
