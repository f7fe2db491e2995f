// The mode chooser: its small window and tune, its picture (level bars that open onto the backdrop,
// five swaying lines of text), the loop that waits for F1, F2 or Escape, and its closing.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "stage/program.h"

namespace app {

// Sprites on the chooser's screen; all of them go when that screen closes.
inline constexpr std::int32_t chooser_backdrop_sprite = 1000;
inline constexpr std::int32_t font_sheet_sprite = 100;
inline constexpr std::int32_t vu_mask_sprite = 200;
inline constexpr std::int32_t chooser_glyph_count = 70;  // ids 0..69 show character codes 32..101
inline constexpr std::int32_t chooser_glyph_size = 16;

void open_chooser(stage::Program& program);
// Cuts the font sheet into the 16x16 glyph sprites 0..69, by way of the back buffer.
void setup_chooser_glyphs(stage::Program& program);
// The bars and backdrop of one frame, with the levels of channels 0, 1 and 2 of the chooser tune.
void draw_chooser_frame(stage::Program& program);
// The same picture for given levels: black, with the backdrop showing only inside the bars.
void draw_chooser_bars(stage::Program& program, const std::array<std::int32_t, 3>& levels);
// One line of text, each glyph moved by the wobble phases, which it advances.
void draw_wobble_text(stage::Program& program, std::string_view text, std::int32_t x, std::int32_t y);
// Returns when F1 or F2 chose the mode; Escape stops the tune and asks for the end.
void run_chooser_loop(stage::Program& program);
void close_chooser(stage::Program& program);

}  // namespace app
