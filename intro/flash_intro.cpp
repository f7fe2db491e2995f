#include "intro/flash_intro.h"

namespace intro {

// Stand-in until the flash sequence arrives: the phase exists and takes no time.
void run_flash_intro(app::Program& program) { program.layer.platform().begin_phase("flash"); }

}  // namespace intro
