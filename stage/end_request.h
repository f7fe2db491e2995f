// How a phase asks for the program to end (Escape): it unwinds from wherever the key was seen to
// the entry routine, which alone knows what shutting down takes.
#pragma once

namespace stage {

struct EndRequest {};

[[noreturn]] void request_end();

}  // namespace stage
