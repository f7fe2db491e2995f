#include "effects/band.h"

#include <array>
#include <cmath>

#include "assets/catalogue.h"

namespace effects {
namespace {

constexpr std::int32_t canvas_sprite = 2500;  // receives the gradient every frame; never cleared
constexpr std::int32_t gradient_image = 2600;
constexpr std::int32_t lettering_sprite = 2700;
constexpr std::int32_t band_width = 640;
constexpr std::int32_t band_height = 63;
constexpr std::int32_t band_top = 248;
constexpr present::Colour letter_insides = present::rgb(255, 0, 255);

constexpr float phase_step = -1.0f;
constexpr float phase_wrap = -126.0f;  // strictly below it the phase starts again at 0
// Three copies one band height apart cover the canvas at every phase from -126 to 0.
constexpr std::array<float, 3> copy_offsets{0.0f, 63.0f, 126.0f};

}  // namespace

void set_band_start(stage::State& s) { s.band_phase = 0.0f; }

void setup_band(stage::Program& program) {
  present::Layer& layer = program.layer;
  layer.create_sprite(canvas_sprite, band_width, band_height, present::sprite_mode_plain);
  layer.load_image(gradient_image, assets::asset_bytes("band_texture"));
  layer.load_sprite(lettering_sprite, assets::asset_bytes("band_frame"), present::sprite_mode_plain);
  layer.set_sprite_key_colour(lettering_sprite, letter_insides);
}

void draw_band(stage::Program& program) {
  stage::State& s = program.state;
  present::Layer& layer = program.layer;

  s.band_phase = static_cast<float>(double{s.band_phase} + double{phase_step});
  if (s.band_phase < phase_wrap) s.band_phase = 0.0f;

  // Rows no copy reaches keep what they had: the gradient's last row, which is black.
  layer.begin_drawing(layer.sprite_target(canvas_sprite));
  for (const float offset : copy_offsets)
    layer.draw_image(layer.image_handle(gradient_image), 0,
                     static_cast<std::int32_t>(std::nearbyint(double{s.band_phase} + double{offset})));
  layer.end_drawing();

  // Opaque, so black gradient rows stay black; the lettering then lets it through its insides.
  layer.show_sprite(canvas_sprite, 0, band_top);
  layer.show_sprite_keyed(lettering_sprite, 0, band_top);
}

}  // namespace effects
