// The four-second flash intro shown once before the menu: random reddish stripes pile up on a
// canvas that is never cleared, under the overlay's black lettering; then the screen turns black.
// Escape after any of its frames ends the program.
#pragma once
#include <cstdint>

#include "stage/program.h"

namespace intro {

// Sprites of the sequence; they stay, unused, for the rest of the run. Images under the same ids
// live in a store of their own.
inline constexpr std::int32_t flash_overlay_sprite = 999;
inline constexpr std::int32_t flash_canvas_sprite = 998;
inline constexpr std::int32_t flash_boxes_per_frame = 49;
inline constexpr std::uint32_t flash_duration_ms = 4000;

void run_flash_intro(stage::Program& program);

}  // namespace intro
