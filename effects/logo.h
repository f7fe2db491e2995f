// The logo rippled strip by strip through the wave table.
#pragma once
#include "stage/program.h"

namespace effects {
// The logo strips; the rest of setup_menu_pictures, after the backdrop and title.
void setup_logo_strips(stage::Program& program);
void draw_logo(stage::Program& program);
}  // namespace effects
