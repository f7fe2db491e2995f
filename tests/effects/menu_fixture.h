// A headless 640x480 menu screen with every effect's start values given, as before the set-up
// procedures run: the effects' tests start from here.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "assets/catalogue.h"
#include "effects/backdrop_title.h"
#include "effects/band.h"
#include "effects/logo.h"
#include "effects/scroll_message.h"
#include "effects/scroller.h"
#include "effects/spinners.h"
#include "present/bmp.h"
#include "present/headless_platform.h"
#include "present/layer.h"

namespace effects_test {

struct MenuFixture {
  present::HeadlessPlatform platform;
  present::Layer layer{platform};
  stage::Program program{layer, stage::State{}};

  MenuFixture() {
    constexpr std::int32_t window = 1;
    layer.open_window(window, 0, 0, 640, 480, "", present::window_flag_borderless);
    layer.open_windowed_screen(layer.window_handle(window), 0, 0, 640, 480);
    effects::build_scroll_message(program.state);
    effects::set_scroller_start(program.state);
    effects::set_logo_wave_start(program.state, assets::asset_bytes("logo_wave_table"));
    effects::set_spinner_start(program.state);
    effects::set_band_start(program.state);
    effects::set_title_pulse_start(program.state);
  }
  stage::State& state() { return program.state; }
  const present::Surface& screen() const { return layer.back_buffer(); }
};

// An embedded picture decoded as the layer decodes it (top row first); empty when it is missing.
inline present::Surface decoded(const char* name) {
  auto picture = present::decode_bmp(assets::asset_bytes(name));
  if (!picture) return {};
  present::Surface s;
  s.width = picture.value->width;
  s.height = picture.value->height;
  s.pixels = std::move(picture.value->pixels);
  return s;
}

inline std::uint32_t rgb(std::uint32_t pixel) { return pixel & 0xFFFFFF; }

// Pixels in the rectangle (x0, y0)-(x1, y1), far edges excluded, whose colours differ; the first
// one is reported to make a failure readable.
inline std::int64_t differing(const present::Surface& got, const present::Surface& want, std::int32_t x0,
                              std::int32_t y0, std::int32_t x1, std::int32_t y1) {
  std::int64_t n = 0;
  for (std::int32_t y = y0; y < y1; ++y)
    for (std::int32_t x = x0; x < x1; ++x)
      if (rgb(got.at(x, y)) != rgb(want.at(x, y)) && n++ == 0)
        ADD_FAILURE() << "first difference at (" << x << ", " << y << "): " << std::hex << rgb(got.at(x, y))
                      << " instead of " << rgb(want.at(x, y));
  return n;
}

inline std::int64_t differing(const present::Surface& got, const present::Surface& want) {
  return differing(got, want, 0, 0, want.width, want.height);
}

}  // namespace effects_test
