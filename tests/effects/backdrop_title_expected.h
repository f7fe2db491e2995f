// The title and backdrop as they must look, computed from the pictures alone.
#pragma once
#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <span>
#include "menu_fixture.h"
#include "present/bmp.h"

namespace effects_test::backdrop_title {

using effects_test::decoded;
using effects_test::differing;
using effects_test::rgb;
using present::Surface;

inline constexpr std::int32_t title_width = 311, title_height = 23;
inline constexpr std::int32_t backdrop_height = 230;
inline constexpr std::uint32_t white = 0xFFFFFF;

// The pinned quad blend, one channel at a time.
inline std::uint32_t blend(std::uint32_t src, std::uint32_t dst, std::uint32_t a) {
  std::uint32_t out = 0;
  for (int shift : {0, 8, 16}) {
    const std::uint32_t s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
    out |= ((s * a + d * (255 - a) + 127) / 255) << shift;
  }
  return out;
}

// The whole screen after one frame: `ground` everywhere, the backdrop opaque over the top 230
// rows, and the title's non-black pixels blended over it with opacity `alpha`.
inline Surface expected_screen(const Surface& backdrop, const Surface& title, std::uint32_t ground,
                               std::uint32_t alpha) {
  Surface out(640, 480, ground);
  for (std::int32_t y = 0; y < backdrop.height; ++y)
    for (std::int32_t x = 0; x < backdrop.width; ++x) out.at(x, y) = rgb(backdrop.at(x, y));
  for (std::int32_t y = 0; y < title.height; ++y)
    for (std::int32_t x = 0; x < title.width; ++x)
      if (rgb(title.at(x, y)) != 0) out.at(x, y) = blend(rgb(title.at(x, y)), out.at(x, y), alpha);
  return out;
}

}  // namespace effects_test::backdrop_title
