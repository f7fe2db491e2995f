// The player's one line on what ended a tune, with where it happened when that is not plain.
#pragma once
#include <string>

#include "sndh_player.h"

namespace tools {

inline std::string problem_line(const player::SndhPlayer& p, bool in_init) {
  std::string s = p.problem_text();
  if (s.empty()) return "the tune could not be started";
  if (in_init && p.problem() != player::PlayerProblem::init_runaway) s += " in INIT";
  return s;
}

}  // namespace tools
