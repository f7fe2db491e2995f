// The logo rippled strip by strip through the wave table.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "stage/program.h"

namespace effects {
// Entries of the wave table read by the distorter; the rest stay 0.
inline constexpr std::size_t wave_offsets_size = 3001;
inline constexpr std::size_t wave_table_entries = 826;

// Creates wave_offsets and fills its first entries from the big-endian table (at most 826 entries,
// never past the end of `table`); the ripple starts at the table's first entry.
void set_logo_wave_start(stage::State& state, std::span<const std::uint8_t> table);
// The logo strips; the rest of setup_menu_pictures, after the backdrop and title.
void setup_logo_strips(stage::Program& program);
void draw_logo(stage::Program& program);
}  // namespace effects
