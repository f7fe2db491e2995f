// The big-font scroller carrying the scroll message along the bottom of the menu.
#pragma once
#include "stage/program.h"

namespace effects {
// The message's first character, its glyph one glyph width off the right edge; with the message
// built (scroll_message.h).
void set_scroller_start(stage::State& state);
// Loads the two end caps and cuts the font strip into the 64x64 glyph images, once.
void setup_scroller_glyphs(stage::Program& program);
// One frame: the glyph row on rows 416..479, the caps over both ends; the text moves 8 pixels left.
void draw_scroller(stage::Program& program);
}  // namespace effects
