// The band in which a colour gradient scrolls behind outlined lettering.
#pragma once
#include "app/program.h"

namespace effects {
void setup_band(app::Program& program);
void draw_band(app::Program& program);
}  // namespace effects
