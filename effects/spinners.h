// Four globes travelling back and forth above the scroller, bobbing and turning.
#pragma once
#include "stage/program.h"

namespace effects {
void setup_spinner_frames(stage::Program& program);
void draw_spinners(stage::Program& program);
}  // namespace effects
