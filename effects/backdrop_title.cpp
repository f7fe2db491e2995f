#include "effects/backdrop_title.h"

namespace effects {

// Stand-ins until the effect arrives.
void setup_backdrop_and_title(app::Program&) {}
void draw_backdrop_and_title(app::Program&) {}

}  // namespace effects
