#include "effects/backdrop_title.h"

#include "assets/catalogue.h"

namespace effects {
namespace {

constexpr std::int32_t backdrop_sprite = 2020;
constexpr std::int32_t title_sprite = 2021;
constexpr std::int32_t title_quad = 2021;

// The opacity turns once it passes this on the way up or drops below 1 on the way down.
constexpr std::int32_t pulse_top = 254;
constexpr std::int32_t pulse_bottom = 1;

}  // namespace

void set_title_pulse_start(stage::State& s) {
  s.pulse_step = 5;
  s.pulse_direction = s.pulse_step;
  s.pulse_alpha = 255;
}

void setup_backdrop_and_title(stage::Program& program) {
  present::Layer& layer = program.layer;
  // The backdrop is never bound to a quad, but it is loaded quad-capable like every menu picture.
  layer.load_sprite(backdrop_sprite, assets::asset_bytes("menu_backdrop"), present::sprite_mode_quad);
  layer.load_sprite(title_sprite, assets::asset_bytes("pulse_title"), present::sprite_mode_quad);
  layer.create_quad(title_quad, title_sprite);
}

void draw_backdrop_and_title(stage::Program& program) {
  present::Layer& layer = program.layer;
  stage::State& s = program.state;

  // Opaque: the backdrop's black is drawn, not keyed.
  layer.show_sprite(backdrop_sprite, 0, 0);

  // The falling half also runs in the frame the rising half turned, so the overshoot past 254 is
  // taken back before it is drawn; the rising half waits for the next frame after a turn at the
  // bottom.
  if (s.pulse_direction > 0) {
    s.pulse_alpha += s.pulse_step;
    if (s.pulse_alpha > pulse_top) s.pulse_direction = -1;
  }
  if (s.pulse_direction < 0) {
    s.pulse_alpha -= s.pulse_step;
    if (s.pulse_alpha < pulse_bottom) s.pulse_direction = 1;
  }

  // The title's black ground is its key colour, so only the lettering fades over the backdrop.
  layer.begin_quads();
  layer.show_quad(title_quad, 0, 0, s.pulse_alpha);
  layer.end_quads();
}

}  // namespace effects
