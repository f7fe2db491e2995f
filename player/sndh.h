// SNDH header reader: the tags between offset 16 and the end of the header, each one bounded by
// the block, the header's end (HDNS) and the lowest entry target, whichever comes first.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "io/checked.h"

namespace player {

// How the tune's PLAY routine is meant to be called.
enum class ReplayTimer { a, b, c, d, vbl };

struct SndhInfo {
  std::string title;  // texts in UTF-8 (from the ST's character set), trimmed
  std::string composer;
  std::string ripper;
  std::string converter;
  std::string year;
  std::string flags;  // FLAG, as written (e.g. "~aby")
  int subsong_count = 1;
  int default_subsong = 1;  // 1..subsong_count
  ReplayTimer timer = ReplayTimer::c;
  int replay_hz = 50;
  std::vector<std::uint16_t> seconds;  // TIME, one per subsong (0 = endless), empty when absent
  std::vector<std::uint32_t> frames;   // FRMS, PLAY calls per subsong (0 = endless), empty when absent
  std::vector<std::string> subsong_names;
  std::uint32_t header_end = 16;  // offset where the tag scan stopped
  bool has_end_tag = false;       // the scan stopped at HDNS

  // Playing time of a subsong (1-based) in seconds; 0 when unknown or endless.
  double duration(int subsong) const;
};

// True when the block is an unpacked SNDH file ("SNDH" at offset 12).
bool is_sndh(std::span<const std::uint8_t> bytes);

io::Checked<SndhInfo> read_sndh_header(std::span<const std::uint8_t> bytes);

}  // namespace player
