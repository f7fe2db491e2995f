// The logo's strips as they must stand, computed from the picture and the wave table alone.
#pragma once
#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include "menu_fixture.h"
#include "present/bmp.h"

namespace effects_test::logo {

using effects_test::decoded;
using effects_test::differing;
using effects_test::rgb;
using present::Surface;

inline constexpr std::int32_t logo_width = 356, logo_height = 135;
inline constexpr std::int32_t strips = 67;
inline constexpr std::uint32_t white = 0xFFFFFF, grey = 0x404040;

// The stored table, read here on its own: big-endian signed 16-bit words.
inline std::vector<std::int32_t> wave_table() {
  const auto bytes = assets::asset_bytes("logo_wave_table");
  std::vector<std::int32_t> v;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    v.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[i] << 8 | bytes[i + 1])));
  return v;
}

// `ground` with the logo's strips over it for window position `position`: strip i is logo rows
// 2i and 2i+1 with its top-left corner at (wave[position + i] + 100, 53 + 2i); black logo pixels
// are not drawn, all others cover the ground.
inline Surface expected_screen(const Surface& ground, const Surface& logo, const std::vector<std::int32_t>& wave,
                               std::int32_t position) {
  Surface out = ground;
  for (std::int32_t i = 0; i < strips; ++i) {
    const auto entry = static_cast<std::size_t>(position + i);
    const std::int32_t x = (entry < wave.size() ? wave[entry] : 0) + 100;
    for (std::int32_t r = 0; r < 2; ++r)
      for (std::int32_t c = 0; c < logo_width; ++c) {
        const std::uint32_t p = rgb(logo.at(c, 2 * i + r));
        if (p != 0) out.at(x + c, 53 + 2 * i + r) = p;
      }
  }
  return out;
}

}  // namespace effects_test::logo
