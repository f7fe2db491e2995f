#include "effects/scroller.h"

namespace effects {

// Stand-ins until the effect arrives.
void setup_scroller_glyphs(app::Program&) {}
void draw_scroller(app::Program&) {}

}  // namespace effects
