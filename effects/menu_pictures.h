// The set-up shared by the backdrop-and-title and the logo effects.
#pragma once
#include "stage/program.h"

namespace effects {
// Backdrop, title and logo strips, in that order.
void setup_menu_pictures(stage::Program& program);
}  // namespace effects
