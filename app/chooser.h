// The mode chooser: its small window, the loop that waits for F1, F2 or Escape, and its closing.
#pragma once
#include "app/program.h"

namespace app {

void open_chooser(Program& program);
// Returns when F1 or F2 chose the mode; Escape ends the program from inside.
void run_chooser_loop(Program& program);
void close_chooser(Program& program);

}  // namespace app
