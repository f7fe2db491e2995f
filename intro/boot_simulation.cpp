#include "intro/boot_simulation.h"

namespace intro {

// Stand-in until the boot screens and drive sounds arrive: the phase exists and takes no time.
void run_boot_simulation(app::Program& program) { program.layer.platform().begin_phase("boot"); }

}  // namespace intro
