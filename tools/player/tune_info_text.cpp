#include "tune_info_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tools {

namespace {

std::string field(const std::string& text) { return text.empty() ? "(none)" : text; }

const char* timer_name(player::ReplayTimer t) {
  switch (t) {
    case player::ReplayTimer::a: return "timer A";
    case player::ReplayTimer::b: return "timer B";
    case player::ReplayTimer::c: return "timer C";
    case player::ReplayTimer::d: return "timer D";
    case player::ReplayTimer::vbl: return "VBL";
  }
  return "?";
}

const char* flag_name(char c) {
  switch (c) {
    case 'a': return "MFP timer A";
    case 'b': return "MFP timer B";
    case 'c': return "MFP timer C";
    case 'd': return "MFP timer D";
    case 'y': return "YM2149";
    // Not written down anywhere we know of; every tune we have seen with it plays DMA sound.
    case 'e': return "STE DMA sound";
    default: return nullptr;
  }
}

}  // namespace

std::string clock_text(double seconds) {
  if (!(seconds > 0) || !std::isfinite(seconds)) return "--:--";
  const std::uint64_t s = std::uint64_t(std::min(seconds, 1e12));
  char buf[48];
  if (s >= 3600) {
    std::snprintf(buf, sizeof buf, "%llu:%02u:%02u", static_cast<unsigned long long>(s / 3600), unsigned(s / 60 % 60),
                  unsigned(s % 60));
  } else {
    std::snprintf(buf, sizeof buf, "%u:%02u", unsigned(s / 60), unsigned(s % 60));
  }
  return buf;
}

std::string elapsed_text(double seconds) { return seconds < 1 ? "0:00" : clock_text(seconds); }

std::string title_text(const player::SndhInfo& info) { return info.title.empty() ? "(untitled)" : info.title; }

std::string replay_text(const player::SndhInfo& info) {
  return std::string(timer_name(info.timer)) + ", " + std::to_string(info.replay_hz) + " Hz";
}

std::string flags_text(const std::string& flags) {
  std::string out;
  for (char c : flags) {
    if (c == '~') continue;
    if (!out.empty()) out += ", ";
    if (const char* name = flag_name(c)) {
      out += name;
    } else {
      out += "unknown '";
      out += c;
      out += '\'';
    }
  }
  return out;
}

std::string tune_info_text(const player::SndhInfo& info) {
  std::string s;
  s += "Title:      " + field(info.title) + "\n";
  s += "Composer:   " + field(info.composer) + "\n";
  s += "Ripper:     " + field(info.ripper) + "\n";
  s += "Converter:  " + field(info.converter) + "\n";
  s += "Year:       " + field(info.year) + "\n";
  s += "Replay:     " + replay_text(info) + "\n";
  s +=
      "Flags:      " + (info.flags.empty() ? std::string("(none)") : info.flags + " (" + flags_text(info.flags) + ")") +
      "\n";
  s +=
      "Subtunes:   " + std::to_string(info.subsong_count) + " (default " + std::to_string(info.default_subsong) + ")\n";
  for (int n = 1; n <= info.subsong_count; ++n) {
    const size_t i = size_t(n - 1);
    char line[64];
    std::snprintf(line, sizeof line, "  %2d  %8s", n, clock_text(info.duration(n)).c_str());
    s += line;
    // Both tags as written: FRMS counts PLAY calls, TIME whole seconds; 0 means endless.
    if (i < info.frames.size()) s += "  FRMS " + std::to_string(info.frames[i]);
    if (i < info.seconds.size()) s += "  TIME " + std::to_string(info.seconds[i]);
    if (i < info.subsong_names.size() && !info.subsong_names[i].empty()) s += "  " + info.subsong_names[i];
    s += "\n";
  }
  s += "Header:     " + std::to_string(info.header_end) + " bytes" + (info.has_end_tag ? "" : " (no HDNS)") + "\n";
  return s;
}

}  // namespace tools
