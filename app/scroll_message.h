// The scroll message: joined once from the embedded fragments, read by the bottom scroller.
#pragma once
#include "app/state.h"

namespace app {
void build_scroll_message(State& state);
}
