// The logo rippled strip by strip through the wave table.
#pragma once
#include "app/program.h"

namespace effects {
// The logo strips; the rest of setup_menu_pictures, after the backdrop and title.
void setup_logo_strips(app::Program& program);
void draw_logo(app::Program& program);
}  // namespace effects
