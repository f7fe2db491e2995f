#include "intro/boot_simulation.h"

#include "assets/catalogue.h"
#include "stage/end_request.h"

namespace intro {
namespace {

constexpr present::Colour white = present::rgb(255, 255, 255);
constexpr present::Colour green = present::rgb(0, 132, 0);

// How long each screen stays, and the drive's sounds: two seeks, then ten steps.
constexpr std::uint32_t blank_screen_ms = 1000;
constexpr std::uint32_t green_screen_ms = 800;
constexpr std::uint32_t lettering_screen_ms = 1900;
constexpr std::uint32_t seek_sleep_ms = 400;
constexpr std::uint32_t step_wait_ms = 300;
constexpr int drive_steps = 10;

// The second line of lettering on each screen; the first stands at the top.
constexpr std::int32_t green_second_line_top = 157;
constexpr std::int32_t white_second_line_top = 153;

enum class Escape { ignored, ends_program };

// Busy-polls window events until more than `ms` milliseconds have passed since the wait began.
// The tick difference is taken modulo 2^32, so a wrap of the counter does not disturb it.
void polled_wait(stage::Program& program, std::uint32_t ms, Escape escape) {
  present::Layer& layer = program.layer;
  const std::uint32_t start = layer.tick_count();
  do {
    layer.poll_window_event();
    if (escape == Escape::ends_program && layer.key_pressed(present::key_escape)) stage::request_end();
  } while (layer.tick_count() - start <= ms);
}

}  // namespace

void run_boot_simulation(stage::Program& program) {
  present::Layer& layer = program.layer;
  layer.platform().begin_phase("boot");

  layer.clear_screen(white);
  layer.flip_buffers();
  polled_wait(program, blank_screen_ms, Escape::ignored);

  layer.load_sprite(boot_image_a_sprite, assets::asset_bytes("boot_image_a"), present::sprite_mode_plain);
  layer.load_sprite(boot_image_b_sprite, assets::asset_bytes("boot_image_b"), present::sprite_mode_plain);
  layer.load_sprite(boot_image_c_sprite, assets::asset_bytes("boot_image_c"), present::sprite_mode_plain);
  layer.load_sprite(boot_image_d_sprite, assets::asset_bytes("boot_image_d"), present::sprite_mode_plain);
  layer.clear_screen(white);
  layer.flip_buffers();
  layer.load_sound(drive_step_sound, assets::asset_bytes("drive_step_sound"));
  layer.load_sound(drive_seek_sound, assets::asset_bytes("drive_seek_sound"));
  layer.play_sound(drive_step_sound);

  // The pictures are drawn opaque on a screen cleared to their own ground colour, so they merge.
  layer.clear_screen(green);
  layer.show_sprite(boot_image_a_sprite, 0, 0);
  layer.show_sprite(boot_image_b_sprite, 0, green_second_line_top);
  layer.flip_buffers();
  polled_wait(program, green_screen_ms, Escape::ignored);

  // The last picture presented: it stays on display into the flash intro.
  layer.clear_screen(white);
  layer.show_sprite(boot_image_c_sprite, 0, 0);
  layer.show_sprite(boot_image_d_sprite, 0, white_second_line_top);
  layer.flip_buffers();
  polled_wait(program, lettering_screen_ms, Escape::ends_program);

  // Plain sleeps: no events handled, no Escape seen until the step waits below.
  layer.play_sound(drive_seek_sound);
  layer.delay_ms(seek_sleep_ms);
  layer.play_sound(drive_seek_sound);
  layer.delay_ms(seek_sleep_ms);

  for (int step = 1; step <= drive_steps; ++step) {
    layer.play_sound(drive_step_sound);
    polled_wait(program, step_wait_ms, Escape::ends_program);
  }
}

}  // namespace intro
