#include "app/program.h"


#include "app/chooser.h"
#include "assets/catalogue.h"
#include "effects/backdrop_title.h"
#include "effects/band.h"
#include "effects/logo.h"
#include "effects/menu_pictures.h"
#include "effects/scroll_message.h"
#include "effects/scroller.h"
#include "effects/spinners.h"
#include "intro/boot_simulation.h"
#include "intro/flash_intro.h"
#include "music/embedded_player.h"
#include "present/icon.h"
#include "stage/end_request.h"

namespace app {

using stage::Program;
using stage::State;

namespace {

constexpr std::int32_t menu_width = 640;
constexpr std::int32_t menu_height = 480;
constexpr std::int32_t menu_window_id = 1;
constexpr std::int32_t menu_subsong = 0;  // the tune's own default
constexpr std::int32_t primary_desktop = 0;
constexpr present::Colour black = present::rgb(0, 0, 0);
constexpr std::uint32_t borderless_centred =
    present::window_flag_borderless | present::window_flag_centre_screen | present::window_flag_centre_parent;

void open_menu_screen(Program& program) {
  present::Layer& layer = program.layer;
  std::string full_screen_failure;
  if (program.state.fullscreen_chosen == 1) {
    layer.examine_desktops();
    if (layer.open_full_screen(menu_width, menu_height, layer.desktop_depth(primary_desktop), "",
                               present::sync_mode_vertical_blank, layer.desktop_refresh_rate(primary_desktop)) == 1)
      return;
    // A desktop depth or mode that refuses full screen still gets the picture, in the window.
    const present::Layer::OpenFailure& failure = layer.last_open_failure();
    full_screen_failure = failure.what + ": " + failure.reason;
  }
  if (layer.open_window(menu_window_id, 0, 0, menu_width, menu_height, "", borderless_centred) == 0)
    fail_program(program, "the 640x480 screen", full_screen_failure);
  if (layer.open_windowed_screen(layer.window_handle(menu_window_id), 0, 0, menu_width, menu_height) == 0)
    fail_program(program, "the 640x480 screen", full_screen_failure);
  layer.show_cursor(false);
  layer.set_window_topmost(menu_window_id, 1);
}

void run_menu_loop(Program& program) {
  present::Layer& layer = program.layer;
  layer.platform().begin_phase("menu");
  while (true) {
    layer.poll_window_event();
    layer.clear_screen(black);
    // Later effects cover earlier ones: this order is the menu picture's stacking order.
    effects::draw_backdrop_and_title(program);
    effects::draw_scroller(program);
    effects::draw_spinners(program);
    effects::draw_logo(program);
    effects::draw_band(program);
    layer.flip_buffers();
    if (layer.key_pressed(present::key_escape)) stage::request_end();
  }
}

// Thrown by fail_program to unwind from the phase that could not open its window or screen.
struct OpenFailed {
  std::string message;
};

// The one way out, however the run ends: the tunes end with their mappings, so none plays on
// behind a closed window, then the layer releases everything it holds.
void shut_down(Program& program) {
  music::release_player(program.state.chooser_module);
  music::release_player(program.state.menu_module);
  program.layer.shutdown();
}

// Every phase once, in order; the menu runs until Escape.
void run_phases(Program& program) {
  present::Layer& layer = program.layer;
  open_chooser(program);
  run_chooser_loop(program);
  close_chooser(program);

  effects::build_scroll_message(program.state);
  effects::set_scroller_start(program.state);

  open_menu_screen(program);
  layer.init_sound();

  intro::run_boot_simulation(program);
  intro::run_flash_intro(program);

  effects::set_logo_wave_start(program.state, assets::asset_bytes("logo_wave_table"));
  effects::set_spinner_start(program.state);
  effects::set_band_start(program.state);
  effects::set_title_pulse_start(program.state);
  effects::setup_spinner_frames(program);
  effects::setup_band(program);
  effects::setup_scroller_glyphs(program);
  effects::setup_menu_pictures(program);

  // A second, independent mapping: the chooser's was released when the chooser closed.
  program.state.menu_module = music::map_player(program.player_image);
  music::play_tune(program.state.menu_module, assets::asset_bytes("menu_tune"), menu_subsong);

  run_menu_loop(program);
}

}  // namespace

void fail_program(Program& program, const std::string& subject, const std::string& earlier) {
  const present::Layer::OpenFailure& failure = program.layer.last_open_failure();
  std::string line = "cannot open " + subject + "'s " + (failure.what.empty() ? "window" : failure.what) + ": " +
                     (failure.reason.empty() ? "unknown reason" : failure.reason);
  if (!earlier.empty()) line += "; full screen failed first: " + earlier;
  throw OpenFailed{std::move(line)};
}

int run_program(present::Platform& platform) {
  return run_program(platform,
                     platform.plays_music() ? music::embedded_player_image() : std::span<const std::uint8_t>{});
}

int run_program(present::Platform& platform, std::span<const std::uint8_t> player_image) {
  present::Layer layer(platform);
  Program program{layer, State{}, player_image};
  if (auto icon = present::decode_icon(assets::asset_bytes("app_icon"))) layer.set_window_icon(std::move(icon.value));
  try {
    run_phases(program);
  } catch (const stage::EndRequest&) {
    shut_down(program);
    return 0;
  } catch (const OpenFailed& failure) {
    shut_down(program);
    platform.report_failure(failure.message);
    return 1;
  }
  return 0;
}

}  // namespace app
