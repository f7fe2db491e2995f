// A headless 640x480 menu screen with the effect state as the entry routine leaves it before the
// set-up procedures run: the effects' tests start from here.
#pragma once
#include "app/program.h"
#include "app/scroll_message.h"
#include "assets/catalogue.h"
#include "present/headless_platform.h"
#include "present/layer.h"

namespace effects_test {

struct MenuFixture {
  present::HeadlessPlatform platform;
  present::Layer layer{platform};
  app::Program program{layer, app::State{}};

  MenuFixture() {
    constexpr std::int32_t window = 1;
    layer.open_window(window, 0, 0, 640, 480, "", present::window_flag_borderless);
    layer.open_windowed_screen(layer.window_handle(window), 0, 0, 640, 480, 0, 0, 0, 1);
    app::build_scroll_message(program.state);
    app::set_scroller_start(program.state);
    app::fill_wave_offsets(program.state, assets::asset_bytes("logo_wave_table"));
    app::set_effect_start(program.state);
  }
  app::State& state() { return program.state; }
  const present::Surface& screen() const { return layer.back_buffer(); }
};

}  // namespace effects_test
