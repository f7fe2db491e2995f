// The entry routine: runs every phase once, in order, and owns the one way out. A phase that sees
// Escape asks for the end (stage::request_end); the entry routine then shuts the program down.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "stage/program.h"

namespace app {

// For a window or screen that cannot be opened while a display exists: without it the program
// would run blind, its sounds playing, with no window for Escape to reach. Ends the run with exit
// code 1 and one line naming what failed (the layer's last open failure, of `subject`) and the
// system's reason, once the program is shut down; `earlier` names a failure that came before it
// (full screen, refused before the window was tried), if any.
[[noreturn]] void fail_program(stage::Program& program, const std::string& subject, const std::string& earlier = {});

// Runs the whole program on `platform` and returns its exit code; a failure's line goes to stderr.
// The embedded music player plays when the platform allows it.
int run_program(present::Platform& platform);
// The same with another music player library in place of the embedded one.
int run_program(present::Platform& platform, std::span<const std::uint8_t> player_image);

}  // namespace app
