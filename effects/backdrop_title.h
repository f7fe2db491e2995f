// The menu's bottom layer: the backdrop picture and the title that pulses in and out over it.
#pragma once
#include "stage/program.h"

namespace effects {
// The title fully shown, about to fade.
void set_title_pulse_start(stage::State& state);
// Steps 1-3 of setup_menu_pictures: the backdrop and title sprites and the title's quad.
void setup_backdrop_and_title(stage::Program& program);
void draw_backdrop_and_title(stage::Program& program);
}  // namespace effects
