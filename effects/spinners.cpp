#include "effects/spinners.h"

namespace effects {

// Stand-ins until the effect arrives.
void setup_spinner_frames(app::Program&) {}
void draw_spinners(app::Program&) {}

}  // namespace effects
