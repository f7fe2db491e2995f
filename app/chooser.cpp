#include "app/chooser.h"

namespace app {
namespace {
constexpr std::int32_t chooser_width = 340;
constexpr std::int32_t chooser_height = 120;
constexpr std::uint32_t borderless_centred =
    present::window_flag_borderless | present::window_flag_centre_screen | present::window_flag_centre_parent;
constexpr std::int32_t chooser_sync_mode = 2;
constexpr std::int32_t frames_per_second = 60;
}  // namespace

void open_chooser(Program& program) {
  present::Layer& layer = program.layer;
  program.state.spin_angle = 0.0f;
  program.state.chooser_window =
      layer.open_window(present::fresh_id, present::position_default, present::position_default, chooser_width,
                        chooser_height, "", borderless_centred);
  layer.open_windowed_screen(layer.window_handle(program.state.chooser_window), 0, 0, chooser_width, chooser_height, 0,
                             0, 0, chooser_sync_mode);
  layer.set_window_topmost(program.state.chooser_window, 1);
  layer.show_cursor(false);
  // The only call: the rate stays in force for the menu screen too.
  layer.set_frame_rate(frames_per_second);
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
    if (layer.key_pressed(present::key_escape)) end_program(program);
    layer.flip_buffers();
  }
}

void close_chooser(Program& program) {
  present::Layer& layer = program.layer;
  layer.delay_ms(10);
  layer.delay_ms(10);
  layer.close_window(program.state.chooser_window);
  layer.close_screen();
}

}  // namespace app
