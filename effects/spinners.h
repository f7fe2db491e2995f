// Four globes travelling back and forth above the scroller, bobbing and turning.
#pragma once
#include "app/program.h"

namespace effects {
void setup_spinner_frames(app::Program& program);
void draw_spinners(app::Program& program);
}  // namespace effects
