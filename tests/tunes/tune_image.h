// Helpers for the tune tests: the embedded tunes unpacked, and their sound chip register
// writes captured on a bare 68000 (see replay_machine.h).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tunes_test {

struct TuneRow {
  const char* name;  // catalogue name
  std::uint32_t packed_bytes;
  std::uint32_t unpacked_bytes;
  int subsongs;
};

inline constexpr TuneRow chooser_tune = {"chooser_tune", 6192, 9298, 7};
inline constexpr TuneRow menu_tune = {"menu_tune", 2334, 9092, 1};

// The SNDH file inside an embedded tune; empty when it does not unpack.
std::vector<std::uint8_t> unpacked_tune(std::string_view name);

}  // namespace tunes_test
