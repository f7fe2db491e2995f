// The scroll message: joined once from the embedded fragments, read by the bottom scroller.
#pragma once
#include "stage/state.h"

namespace effects {
void build_scroll_message(stage::State& state);
}
