// What a tune's header says, as text for people: --info's listing and the players' lines.
#pragma once
#include <string>

#include "player/sndh.h"

namespace tools {

// Every tag: texts, subtunes with their names and lengths, replay timer and rate, flags.
std::string tune_info_text(const player::SndhInfo& info);

// "Timer C, 50 Hz" / "VBL, 50 Hz"
std::string replay_text(const player::SndhInfo& info);

// The FLAG letters spelled out, e.g. "MFP timer A, YM2149"; unknown letters are named as such.
std::string flags_text(const std::string& flags);

// m:ss (or h:mm:ss), rounded down to whole seconds; "--:--" for unknown or endless.
std::string clock_text(double seconds);
// Time played so far as clock_text says it, but "0:00" for the first second (not "unknown").
std::string elapsed_text(double seconds);
// The tune's title, or "(untitled)".
std::string title_text(const player::SndhInfo& info);

}  // namespace tools
