// Four globes travelling back and forth above the scroller, bobbing and turning.
#pragma once
#include "stage/program.h"

namespace effects {
// The four globes' first frames, turning speed and step.
void set_spinner_start(stage::State& state);
void setup_spinner_frames(stage::Program& program);
void draw_spinners(stage::Program& program);
}  // namespace effects
