#include "effects/band.h"

namespace effects {

// Stand-ins until the effect arrives.
void setup_band(app::Program&) {}
void draw_band(app::Program&) {}

}  // namespace effects
