// A reader of YM5 and YM6 register dumps (unpacked), for the tests that compare our replay with
// dumps made elsewhere. Bounded as every reader of outside bytes here: each count and size in
// the header is checked against the bytes there before anything is read or allocated, and a
// refusal says why.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "io/checked.h"

namespace player_test {

struct YmFile {
  using Frame = std::array<std::uint8_t, 16>;  // registers 0..15 of one frame
  int version = 0;                             // 5 or 6
  bool interleaved = false;                    // as stored; `frames` is always frame by frame
  std::uint32_t clock_hz = 0;
  std::uint32_t frame_hz = 0;
  std::uint32_t loop_frame = 0;
  std::uint32_t digidrums = 0;
  std::string name, author, comment;
  std::vector<Frame> frames;
};

// A frame's register 13 holds this when the frame did not write it.
inline constexpr std::uint8_t ym_not_written = 0xFF;

io::Checked<YmFile> read_ym_file(std::span<const std::uint8_t> bytes);

}  // namespace player_test
