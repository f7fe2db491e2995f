// The entry routine: runs every phase once, in order, and owns the one way out, end_program.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "app/state.h"
#include "present/layer.h"

namespace app {

struct Program {
  present::Layer& layer;
  State state;
  // The music player library's image: the embedded one, none, or a stand-in in tests.
  std::span<const std::uint8_t> player_image{};
};

// Thrown by end_program to unwind from wherever Escape was seen back to the entry routine.
struct ProgramExit {
  int code = 0;
  std::string message;  // printed on stderr when not empty
};

// Finalises the presentation layer and ends the run with exit code 0; never returns.
[[noreturn]] void end_program(Program& program);

// For a window or screen that cannot be opened while a display exists: without it the program
// would run blind, its sounds playing, with no window for Escape to reach. Stops the music,
// finalises the layer and ends the run with exit code 1 and one line naming what failed (the
// layer's last open failure, of `subject`) and the system's reason; `earlier` names a failure
// that came before it (full screen, refused before the window was tried), if any.
[[noreturn]] void fail_program(Program& program, const std::string& subject, const std::string& earlier = {});

// Runs the whole program on `platform` and returns its exit code; a failure's line goes to stderr. The embedded music player plays
// when the platform allows it.
int run_program(present::Platform& platform);
// The same with another music player library in place of the embedded one.
int run_program(present::Platform& platform, std::span<const std::uint8_t> player_image);

// The start values given after the scroll message is built, and after the wave table is filled.
void set_scroller_start(State& state);
void set_effect_start(State& state);

// Entries of the wave table read by the logo distorter; the rest stay 0.
inline constexpr std::size_t wave_offsets_size = 3001;
inline constexpr std::size_t wave_table_entries = 826;

// Creates wave_offsets and fills its first entries from the big-endian table (at most 826 entries,
// never past the end of `table`).
void fill_wave_offsets(State& state, std::span<const std::uint8_t> table);

}  // namespace app
