// What sndhplay shows: the tune and its year, the subtune, the time, the replay rate, the file and
// its place in the play list, the volume, one level bar per sound source, and the keys.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "player/sndh.h"

namespace tools {

struct ScreenState {
  const player::SndhInfo* info = nullptr;
  int subsong = 1;
  double elapsed = 0;
  double length = 0;  // 0: plays until stopped
  bool paused = false;
  bool loop = false;
  std::string file;     // its name, shown without its folders
  int file_number = 1;  // 1-based, of file_count
  int file_count = 1;
  int volume = 100;             // percent
  std::array<int, 4> levels{};  // 0..15: sound chip A, B, C, then DMA sound
};

// The lines to draw, without line ends; always the same number of them.
std::vector<std::string> screen_lines(const ScreenState& s);

// "subtune 2/8 'Name'" as the log lines and the screen say it.
std::string subtune_text(const player::SndhInfo& info, int subsong);

}  // namespace tools
