// The big-font scroller carrying the scroll message along the bottom of the menu.
#pragma once
#include "app/program.h"

namespace effects {
void setup_scroller_glyphs(app::Program& program);
void draw_scroller(app::Program& program);
}  // namespace effects
