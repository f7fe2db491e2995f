// The four-second flash intro shown once before the menu.
#pragma once
#include "app/program.h"

namespace intro {
void run_flash_intro(app::Program& program);
}
