// The disk boot simulation shown once between the chooser and the menu: a white screen, a green one
// and a white one with lettering, to the sounds of a drive stepping and seeking. It cannot be
// skipped; Escape in its later waits ends the program.
#pragma once
#include <cstdint>

#include "stage/program.h"

namespace intro {

// Sprites and sounds of the sequence; they stay loaded, unused, for the rest of the run.
inline constexpr std::int32_t boot_image_a_sprite = 333;
inline constexpr std::int32_t boot_image_b_sprite = 335;
inline constexpr std::int32_t boot_image_c_sprite = 334;
inline constexpr std::int32_t boot_image_d_sprite = 336;
inline constexpr std::int32_t drive_step_sound = 1;
inline constexpr std::int32_t drive_seek_sound = 2;

void run_boot_simulation(stage::Program& program);

}  // namespace intro
