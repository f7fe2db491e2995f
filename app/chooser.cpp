#include "app/chooser.h"

#include <algorithm>
#include <cmath>

#include "app/program.h"
#include "assets/catalogue.h"
#include "stage/end_request.h"

namespace app {

using stage::Program;
using stage::State;

namespace {

constexpr std::int32_t chooser_width = 340;
constexpr std::int32_t chooser_height = 120;
constexpr std::uint32_t borderless_centred =
    present::window_flag_borderless | present::window_flag_centre_screen | present::window_flag_centre_parent;
constexpr std::int32_t frames_per_second = 60;
// Any sync mode but 0 waits for the vertical blank; the chooser's screen asks with 2.
constexpr std::int32_t chooser_sync_mode = 2;
constexpr std::uint32_t release_pause_ms = 10;
constexpr std::int32_t chooser_subsong = 2;
constexpr std::int32_t glyphs_per_row = 10;
constexpr std::int32_t first_glyph_code = 32;

constexpr present::Colour black = present::rgb(0, 0, 0);
constexpr present::Colour white = present::rgb(255, 255, 255);

// Level bars: 32 pixels wide, standing on the bottom edge, level x -6.66 pixels high.
constexpr std::array<std::int32_t, 3> bar_x = {122, 156, 190};
constexpr std::int32_t bar_width = 32;
constexpr double bar_scale = -6.66;

// Where each line goes, relative to the text origin.
struct LinePlace {
  std::int32_t dx, dy;
};
constexpr std::array<LinePlace, 5> line_places = {{{20, 2}, {35, 16}, {35, 39}, {49, 61}, {35, 90}}};
constexpr std::int32_t text_origin_x = 20;
constexpr std::int32_t text_origin_y = 25;

// The swaying text: a sideways swing of 9 pixels and a ripple of 2 pixels up and down, over phases
// counted in 1/44 radian that move by 4 for each character; glyphs stand 20 pixels above their line.
constexpr double sway_pixels = 9.0;
constexpr double ripple_pixels = 2.0;
constexpr double phase_per_radian = 44.0;
constexpr std::int32_t phase_step = 4;
constexpr double glyph_lift = 20.0;

// The phases are 32-bit counters that wrap in two's complement; unsigned arithmetic keeps that
// defined.
constexpr std::int32_t wrapping_add(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
constexpr std::int32_t wrapping_sub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

std::int32_t nearest(double v) { return static_cast<std::int32_t>(std::nearbyint(v)); }

void draw_chooser_lines(Program& program) {
  State& s = program.state;
  s.text_origin_x = text_origin_x;
  s.text_origin_y = text_origin_y;
  for (std::size_t line = 0; line < line_places.size(); ++line)
    draw_wobble_text(program, s.chooser_texts[line], s.text_origin_x + line_places[line].dx,
                     s.text_origin_y + line_places[line].dy);
}

}  // namespace

void open_chooser(Program& program) {
  present::Layer& layer = program.layer;
  State& s = program.state;
  s.chooser_texts = {"VELMORANTE 240", "-------------", "F1: FULLSCREEN", "F2: WINDOWED", "   PELNOX    "};
  s.spin_angle = 0.0f;
  s.chooser_window = layer.open_window(present::fresh_id, present::position_default, present::position_default,
                                       chooser_width, chooser_height, "", borderless_centred);
  if (s.chooser_window == 0) fail_program(program, "the mode chooser");
  if (layer.open_windowed_screen(layer.window_handle(s.chooser_window), 0, 0, chooser_width, chooser_height,
                                 /*auto_stretch=*/0, /*right_offset=*/0, /*bottom_offset=*/0, chooser_sync_mode) == 0)
    fail_program(program, "the mode chooser");
  layer.set_window_topmost(s.chooser_window, 1);
  layer.show_cursor(false);
  // The only call: the rate stays in force for the menu screen too.
  layer.set_frame_rate(frames_per_second);
  layer.load_sprite(chooser_backdrop_sprite, assets::asset_bytes("chooser_backdrop"), present::sprite_mode_plain_1);
  setup_chooser_glyphs(program);
  // Mapped only now that the chooser's window is shown: the player's output belongs to it.
  s.chooser_module = music::map_player(program.player_image);
  music::play_tune(s.chooser_module, assets::asset_bytes("chooser_tune"), chooser_subsong);
}

void setup_chooser_glyphs(Program& program) {
  present::Layer& layer = program.layer;
  layer.load_sprite(font_sheet_sprite, assets::asset_bytes("small_font_sheet"), present::sprite_mode_plain_1);
  layer.show_sprite(font_sheet_sprite, 0, 0);
  // Seven rows of cells, though the sheet holds six: the last row is cut from the black screen
  // below it and holds no character the texts use.
  for (std::int32_t n = 0; n < chooser_glyph_count; ++n) {
    const std::int32_t column = n % glyphs_per_row, row = n / glyphs_per_row;
    layer.grab_sprite(n, chooser_glyph_size * column, chooser_glyph_size * row, chooser_glyph_size, chooser_glyph_size,
                      present::sprite_mode_plain_1);
    layer.set_sprite_key_colour(n, black);
  }
  layer.clear_screen(black);
}

void draw_chooser_frame(Program& program) {
  const music::TunePlayer& player = program.state.chooser_module;
  const std::int32_t level0 = music::channel_level(player, 0);
  const std::int32_t level1 = music::channel_level(player, 1);
  const std::int32_t level2 = music::channel_level(player, 2);
  draw_chooser_bars(program, {level0, level1, level2});
}

void draw_chooser_bars(Program& program, const std::array<std::int32_t, 3>& levels) {
  present::Layer& layer = program.layer;
  layer.begin_drawing(layer.screen_target());
  layer.draw_box(0, 0, chooser_width, chooser_height, black);
  // A negative height grows the bar upwards from the bottom edge.
  for (std::size_t channel = 0; channel < levels.size(); ++channel)
    layer.draw_box(bar_x[channel], chooser_height, bar_width, nearest(levels[channel] * bar_scale), white);
  layer.end_drawing();
  // The black-and-white picture becomes a mask whose white bars let the backdrop through.
  layer.grab_sprite(vu_mask_sprite, 0, 0, chooser_width, chooser_height, present::sprite_mode_plain_1);
  layer.set_sprite_key_colour(vu_mask_sprite, white);
  layer.show_sprite(chooser_backdrop_sprite, 0, 0);
  layer.show_sprite_keyed(vu_mask_sprite, 0, 0);
}

void draw_wobble_text(Program& program, std::string_view text, std::int32_t x, std::int32_t y) {
  State& s = program.state;
  s.wobble_line_phase = 0;
  for (std::size_t i = 1; i <= text.size(); ++i) {
    // The sum of the phases stays the same along a line (one sideways offset for the line); their
    // difference grows by 8 a character (a vertical ripple along it).
    const auto a = static_cast<float>(sway_pixels *
                                      std::sin(wrapping_add(s.wobble_line_phase, s.wobble_phase) / phase_per_radian));
    const auto b = static_cast<float>(ripple_pixels *
                                      std::sin(wrapping_sub(s.wobble_line_phase, s.wobble_phase) / phase_per_radian));
    const std::int32_t glyph = std::max(static_cast<unsigned char>(text[i - 1]) - first_glyph_code, 0);
    // In double throughout: an int plus a float would be summed in float and could round the other way.
    const double left = static_cast<double>(x) + static_cast<double>(chooser_glyph_size) * static_cast<double>(i) +
                        static_cast<double>(a);
    const double top = static_cast<double>(y) + static_cast<double>(b) - glyph_lift;
    program.layer.show_sprite_keyed(glyph, nearest(left), nearest(top));
    s.wobble_line_phase = wrapping_add(s.wobble_line_phase, phase_step);
    s.wobble_phase = wrapping_sub(s.wobble_phase, phase_step);
  }
}

void run_chooser_loop(Program& program) {
  present::Layer& layer = program.layer;
  layer.platform().begin_phase("chooser");
  while (true) {
    layer.poll_window_event();
    // F1 wins over F2, and either over Escape, when pressed in the same frame.
    if (layer.key_pressed(present::key_f1)) {
      program.state.fullscreen_chosen = 1;
      return;
    }
    if (layer.key_pressed(present::key_f2)) {
      program.state.fullscreen_chosen = 0;
      return;
    }
    if (layer.key_pressed(present::key_escape)) {
      // The mapping stays until the program ends; only its tune stops.
      music::stop_tune(program.state.chooser_module);
      stage::request_end();
    }
    draw_chooser_frame(program);
    draw_chooser_lines(program);
    layer.flip_buffers();
  }
}

void close_chooser(Program& program) {
  present::Layer& layer = program.layer;
  // The chooser tune is released while it still plays, with a short pause on either side.
  layer.delay_ms(release_pause_ms);
  // No stop call: releasing the mapping ends the chooser tune.
  music::release_player(program.state.chooser_module);
  layer.delay_ms(release_pause_ms);
  layer.close_window(program.state.chooser_window);
  layer.close_screen();
}

}  // namespace app
