// The program's one state block: every effect's state under its own name, cleared at start-up.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "music/playback.h"

namespace stage {

struct State {
  // Program flow.
  std::int32_t fullscreen_chosen = 0;  // 1 after F1, 0 after F2
  std::int32_t chooser_window = 0;
  // The player library mapped for each tune; released mappings end their tunes.
  music::TunePlayer chooser_module;
  music::TunePlayer menu_module;

  // Mode chooser.
  std::array<std::string, 5> chooser_texts;
  std::int32_t text_origin_x = 0;
  std::int32_t text_origin_y = 0;
  std::int32_t wobble_line_phase = 0;
  std::int32_t wobble_phase = 0;  // wraps in two's complement; never reset

  // Scroll message and bottom scroller.
  std::string scroll_message;
  std::int32_t scroll_message_length = 0;
  std::int32_t scroll_x = 0;
  std::int32_t scroll_position = 0;

  // Spinning objects.
  std::array<float, 4> spin_x{};
  float spin_angle = 0.0f;
  std::array<std::int32_t, 4> spin_frame{};
  std::int32_t spin_frame_delay = 0;
  float spin_angle_step = 0.0f;
  float spin_speed = 0.0f;
  std::array<std::int32_t, 4> spin_direction{};
  std::int32_t spin_x_step = 0;

  // Logo distorter.
  std::vector<std::int16_t> wave_offsets;  // empty until filled after the intro
  std::int32_t logo_wave_position = 0;

  // Scrolling band.
  float band_phase = 0.0f;

  // Backdrop and pulsing title.
  std::int32_t pulse_step = 0;
  std::int32_t pulse_direction = 0;
  std::int32_t pulse_alpha = 0;
};

}  // namespace stage
