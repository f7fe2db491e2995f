// The band in which a colour gradient scrolls behind outlined lettering.
#pragma once
#include "stage/program.h"

namespace effects {
void set_band_start(stage::State& state);
void setup_band(stage::Program& program);
void draw_band(stage::Program& program);
}  // namespace effects
