#include "effects/spinners.h"

#include <array>
#include <cmath>
#include <numbers>

#include "assets/catalogue.h"

namespace effects {
namespace {

// Image ids (their own id space: they share numbers with frame sprites by chance only).
constexpr std::int32_t strip_image = 999;
constexpr std::int32_t cut_image = 998;  // holds one frame on its way into a sprite

// Frame n of the strip becomes sprite n; spin_frame holds these ids.
constexpr std::int32_t frame_side = 64;
constexpr std::int32_t last_frame = 255;

// Each globe counts its position in its own coordinate; adding its screen offset maps every
// globe's bounds to screen x 0 and 576, so the four run one behind the other like a train.
struct Globe {
  float lower_bound;
  float upper_bound;
  float screen_offset;
  float bob_lead;  // in steps of spin_angle_step
};
constexpr std::array<Globe, 4> globes{{
    {0.0f, 576.0f, 0.0f, 0.0f},
    {48.0f, 624.0f, -48.0f, 6.0f},
    {96.0f, 672.0f, -96.0f, 12.0f},
    {144.0f, 720.0f, -144.0f, 18.0f},
}};
constexpr float bob_amplitude = 20.0f;
constexpr float bob_centre_y = 332.0f;

std::int32_t nearest(double value) { return static_cast<std::int32_t>(std::nearbyint(value)); }

}  // namespace

void set_spinner_start(stage::State& s) {
  s.spin_frame = {64, 128, 192, 248};
  s.spin_frame_delay = 0;
  // 2*pi/28 computed in double and stored as a float, as every float state is.
  s.spin_angle_step = static_cast<float>(2.0 * std::numbers::pi / 28.0);
  s.spin_speed = 4.0f;
  s.spin_direction.fill(static_cast<std::int32_t>(std::nearbyint(s.spin_speed)));
  s.spin_x_step = 3;
}

void setup_spinner_frames(stage::Program& program) {
  present::Layer& layer = program.layer;
  layer.load_image(strip_image, assets::asset_bytes("spinner_strip"));
  // Only whole frames: a strip that ends mid-frame gives one frame fewer.
  for (std::int32_t n = 0; frame_side * n + frame_side <= layer.image_width(strip_image); ++n) {
    layer.create_sprite(n, frame_side, frame_side, present::sprite_mode_quad);
    layer.grab_image(strip_image, cut_image, frame_side * n, 0, frame_side, frame_side);
    layer.begin_drawing(layer.sprite_target(n));
    layer.draw_image(layer.image_handle(cut_image), 0, 0);
    layer.end_drawing();
  }
}

void draw_spinners(stage::Program& program) {
  stage::State& s = program.state;
  present::Layer& layer = program.layer;

  // Never reduced to a range: the bobbing follows the float phase as it grows.
  s.spin_angle = static_cast<float>(double{s.spin_angle} + double{s.spin_angle_step});

  // Stored as floats before use: a bob of exactly n + 0.5 then rounds to even.
  std::array<float, 4> spin_bob{};
  for (std::size_t k = 0; k < globes.size(); ++k)
    spin_bob[k] =
        static_cast<float>(std::sin(double{s.spin_angle} + double{s.spin_angle_step} * double{globes[k].bob_lead}) *
                           double{bob_amplitude});

  for (std::size_t k = 0; k < globes.size(); ++k) {
    float& x = s.spin_x[k];
    std::int32_t& direction = s.spin_direction[k];
    if (direction > 0) {
      x = static_cast<float>(double{x} + s.spin_x_step);
      if (!(x < globes[k].upper_bound)) direction = nearest(-double{s.spin_speed});
    }
    // Tested afresh: a globe that has just reached its upper bound moves back in the same frame.
    if (direction < 0) {
      x = static_cast<float>(double{x} - s.spin_x_step);
      if (x <= globes[k].lower_bound) direction = nearest(double{s.spin_speed});
    }
  }

  for (std::size_t k = 0; k < globes.size(); ++k)
    layer.show_sprite_keyed(s.spin_frame[k], nearest(double{s.spin_x[k]} + double{globes[k].screen_offset}),
                            nearest(double{spin_bob[k]} + double{bob_centre_y}));

  // The rotation steps every second frame and runs backwards while a globe moves left; moving
  // right, frame 0 is skipped (1 wraps to 255).
  if (++s.spin_frame_delay > 1) {
    s.spin_frame_delay = 0;
    for (std::size_t k = 0; k < globes.size(); ++k) {
      std::int32_t& frame = s.spin_frame[k];
      if (s.spin_direction[k] < 0) {
        if (++frame > last_frame) frame = 0;
      } else {
        if (--frame <= 0) frame = last_frame;
      }
    }
  }
}

}  // namespace effects
