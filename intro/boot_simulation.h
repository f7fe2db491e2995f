// The disk boot simulation shown once between the chooser and the menu.
#pragma once
#include "app/program.h"

namespace intro {
void run_boot_simulation(app::Program& program);
}
