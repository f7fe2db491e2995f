#include "effects/logo.h"

namespace effects {

// Stand-ins until the effect arrives.
void setup_logo_strips(app::Program&) {}
void draw_logo(app::Program&) {}

}  // namespace effects
