#include "effects/logo.h"

#include <algorithm>
#include <cstddef>

#include "assets/catalogue.h"

namespace effects {
namespace {

constexpr std::int32_t logo_sprite = 6000;
constexpr std::int32_t first_strip = 4000;  // strip i is sprite and quad first_strip + i
constexpr std::int32_t strip_rows = 2;      // one artwork row of the doubled logo
constexpr std::int32_t strips_drawn = 67;   // the 135-row logo's last row is in no strip
constexpr std::int32_t logo_top = 53;       // screen row of strip 0
constexpr std::int32_t wave_base_x = 100;   // with the table's rest value 60 a still strip sits at x 160
constexpr std::int32_t last_wave_position = 740;
constexpr std::int32_t opaque = 255;
constexpr present::Colour black = present::rgb(0, 0, 0);

// Past the filled part the table holds zeros; an index outside it reads as one of them, so a
// frame drawn before the table exists cannot read outside it.
std::int32_t wave_offset(const stage::State& s, std::int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= s.wave_offsets.size()) return 0;
  return s.wave_offsets[static_cast<std::size_t>(index)];
}

}  // namespace

void set_logo_wave_start(stage::State& state, std::span<const std::uint8_t> table) {
  state.wave_offsets.assign(wave_offsets_size, 0);
  const std::size_t entries = std::min(wave_table_entries, table.size() / 2);
  for (std::size_t i = 0; i < entries; ++i)
    state.wave_offsets[i] = static_cast<std::int16_t>((table[2 * i] << 8) | table[2 * i + 1]);
  state.logo_wave_position = 0;
}

void setup_logo_strips(stage::Program& program) {
  present::Layer& layer = program.layer;
  layer.load_sprite(logo_sprite, assets::asset_bytes("menu_logo"), present::sprite_mode_quad);

  // The strips are cut from the back buffer, so the logo goes there first. The copy is opaque,
  // so whatever the buffer held before never gets into a strip.
  layer.show_sprite(logo_sprite, 0, 0);
  const std::int32_t width = layer.sprite_width(logo_sprite);
  const std::int32_t height = layer.sprite_height(logo_sprite);
  for (std::int32_t i = 0; strip_rows * i + 1 < height; ++i) {
    const std::int32_t id = first_strip + i;
    layer.grab_sprite(id, 0, strip_rows * i, width, strip_rows, present::sprite_mode_quad);
    layer.create_quad(id, id);
  }
  layer.clear_screen(black);
}

void draw_logo(stage::Program& program) {
  present::Layer& layer = program.layer;
  stage::State& s = program.state;

  // Strip i reads the entry i past the window's start, so an entry climbs one strip per frame.
  layer.begin_quads();
  for (std::int32_t i = 0; i < strips_drawn; ++i) {
    const std::int32_t x = wave_offset(s, s.logo_wave_position + i) + wave_base_x;
    layer.show_quad(first_strip + i, x, logo_top + strip_rows * i, opaque);
  }
  layer.end_quads();

  if (++s.logo_wave_position > last_wave_position) s.logo_wave_position = 0;
}

}  // namespace effects
