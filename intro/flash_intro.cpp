#include "intro/flash_intro.h"

#include "assets/catalogue.h"
#include "stage/end_request.h"

namespace intro {
namespace {

constexpr present::Colour white = present::rgb(255, 255, 255);
constexpr present::Colour black = present::rgb(0, 0, 0);
constexpr std::int32_t canvas_width = 640;
constexpr std::int32_t canvas_height = 480;

// A stripe's red is fixed; its green, blue and height are drawn from 0 to these, both ends included.
constexpr std::uint8_t stripe_red = 160;
constexpr std::int32_t stripe_green_max = 240;
constexpr std::int32_t stripe_blue_max = 170;
constexpr std::int32_t stripe_height_max = 30;

// One full-width box of random top, height and colour; the draws are taken in this order.
void draw_random_box(present::Layer& layer) {
  const std::int32_t y = layer.random_int(canvas_height);
  const std::int32_t blue = layer.random_int(stripe_blue_max);
  const std::int32_t green = layer.random_int(stripe_green_max);
  const std::int32_t height = layer.random_int(stripe_height_max);
  const present::Colour colour =
      present::rgb(stripe_red, static_cast<std::uint8_t>(green), static_cast<std::uint8_t>(blue));
  layer.draw_box(0, y, canvas_width, height, colour);
}

}  // namespace

void run_flash_intro(stage::Program& program) {
  present::Layer& layer = program.layer;
  layer.platform().begin_phase("flash");

  layer.load_sprite(flash_overlay_sprite, assets::asset_bytes("flash_overlay"), present::sprite_mode_plain_1);
  layer.set_sprite_key_colour(flash_overlay_sprite, white);
  // The canvas's creation counts toward the four seconds.
  const std::uint32_t start = layer.tick_count();
  layer.create_sprite(flash_canvas_sprite, canvas_width, canvas_height, present::sprite_mode_plain);
  do {
    layer.poll_window_event();
    layer.begin_drawing(layer.sprite_target(flash_canvas_sprite));
    for (std::int32_t box = 0; box < flash_boxes_per_frame; ++box) draw_random_box(layer);
    layer.end_drawing();
    layer.clear_screen(white);
    layer.show_sprite(flash_canvas_sprite, 0, 0);
    layer.show_sprite_keyed(flash_overlay_sprite, 0, 0);
    layer.flip_buffers();
    if (layer.key_pressed(present::key_escape)) stage::request_end();
  } while (layer.tick_count() - start <= flash_duration_ms);

  layer.clear_screen(black);
  layer.flip_buffers();
}

}  // namespace intro
