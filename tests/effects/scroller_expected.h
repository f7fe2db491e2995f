// The scroller's rows as they must look, computed from the font strip and caps alone.
#pragma once
#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include "menu_fixture.h"
#include "present/bmp.h"
#include "present/surface.h"
#include "stage/texts.h"

namespace effects_test::scroller {

using present::Surface;

inline constexpr std::int32_t screen_w = 640;
inline constexpr std::int32_t row_top = 416;
inline constexpr std::int32_t row_h = 64;
inline constexpr std::uint32_t marker = 0x00203040;  // background that shows where nothing was drawn
inline constexpr int undrawn = -1;

inline Surface picture(std::string_view asset) {
  auto decoded = present::decode_bmp(assets::asset_bytes(asset));
  EXPECT_TRUE(decoded) << asset;
  if (!decoded) return {};
  Surface s(decoded.value->width, decoded.value->height);
  s.pixels = decoded.value->pixels;
  return s;
}

// What the glyphs and caps must look like, made straight from the asset files: cell k is the
// 53x57 rectangle at (53k, 2) of the strip, enlarged smoothly to 64x64.
struct Reference {
  std::vector<Surface> glyphs;
  Surface cap_left = picture("scroller_cap_left");
  Surface cap_right = picture("scroller_cap_right");
  Reference() {
    const Surface strip = picture("big_font_strip");
    for (std::int32_t k = 0; k < 55; ++k)
      glyphs.push_back(present::rescale_smooth(present::cut(strip, 53 * k, 2, 53, 57), 64, 64));
  }
};

inline const Reference& ref() {
  static const Reference r;
  return r;
}

// The glyph a message character shows, as the font's table gives it.
inline int glyph_of(unsigned char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 32);
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= '0' && c <= '9') return 26 + c - '0';
  static const std::map<unsigned char, int> others = {
      {'!', 37}, {',', 38}, {'.', 39},  {':', 47}, {'-', 45}, {'"', 42},
      {'(', 40}, {')', 41}, {'\'', 43}, {'?', 42}, {'/', 47}, {' ', 50},
  };
  if (const auto it = others.find(c); it != others.end()) return it->second;
  if (c >= 91 && c <= 119) return c - 65;  // counts on into the later cells
  return undrawn;
}

// The scroller's rows as they must be after one frame drawn from (position, x) over a
// background: message character m (from 1) stands at x + 64 * (m - s + 1), s = max(position, 1),
// for the twelve characters from s on; then the caps' non-black pixels from row 418 down.
inline Surface expected_rows(const std::string& message, std::int32_t position, std::int32_t x,
                             std::uint32_t background) {
  Surface out(screen_w, row_h, background);
  const std::int32_t s = std::max(position, 1);
  for (std::int32_t m = s; m < s + 12 && m <= static_cast<std::int32_t>(message.size()); ++m) {
    const int g = glyph_of(static_cast<unsigned char>(message[static_cast<std::size_t>(m - 1)]));
    if (g != undrawn)
      present::blit(out, ref().glyphs[static_cast<std::size_t>(g)], x + 64 * (m - s + 1), 0, present::Blend::opaque);
  }
  auto cover = [&](const Surface& cap, std::int32_t left) {
    for (std::int32_t cy = 0; cy + 2 < row_h; ++cy)
      for (std::int32_t cx = 0; cx < cap.width; ++cx)
        if (present::rgb_of(cap.at(cx, cy)) != 0) out.at(left + cx, cy + 2) = cap.at(cx, cy);
  };
  cover(ref().cap_left, 0);
  cover(ref().cap_right, 576);
  return out;
}

inline ::testing::AssertionResult rows_match(const Surface& screen, const Surface& want) {
  std::int64_t wrong = 0;
  std::string first;
  for (std::int32_t y = 0; y < row_h; ++y)
    for (std::int32_t x = 0; x < screen_w; ++x) {
      const std::uint32_t got = present::rgb_of(screen.at(x, row_top + y));
      const std::uint32_t exp = present::rgb_of(want.at(x, y));
      // A stream, not a chain of string +: GCC 12 at -O3 reports a false overlapping copy for that.
      if (got != exp && wrong++ == 0) {
        std::ostringstream where;
        where << "(" << x << ", " << row_top + y << "): " << got << " instead of " << exp;
        first = where.str();
      }
    }
  if (wrong == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << wrong << " pixels differ, first at " << first;
}

}  // namespace effects_test::scroller
