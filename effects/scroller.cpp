#include "effects/scroller.h"

#include <optional>

#include "assets/catalogue.h"
#include "stage/texts.h"

namespace effects {
namespace {

constexpr std::int32_t cap_left_sprite = 777;
constexpr std::int32_t cap_right_sprite = 778;
constexpr std::int32_t font_image = 1000;
constexpr std::int32_t first_glyph_image = 5000;
constexpr std::int32_t glyph_count = 55;  // whole cells in the 2944-pixel strip

// Font cells are 53x57 from row 2 of the strip; each is enlarged once to a 64x64 glyph.
constexpr std::int32_t cell_width = 53;
constexpr std::int32_t cell_height = 57;
constexpr std::int32_t cell_top = 2;
constexpr std::int32_t glyph_size = 64;

constexpr std::int32_t row_y = 416;
// The caps start two rows below the glyphs: rows 416 and 417 stay uncovered at both ends.
constexpr std::int32_t cap_y = 418;
constexpr std::int32_t cap_left_x = 0;
constexpr std::int32_t cap_right_x = 576;

constexpr std::int32_t window_chars = 12;
constexpr std::int32_t slot_count = 13;  // slot 0 and slot 12 always lie off the screen
constexpr std::int32_t step_pixels = 8;
constexpr std::int32_t start_x = -64;
constexpr std::int32_t advance_x = -128;  // one glyph further: the next character takes slot 1

// Glyph cells of the characters the font draws; blank cells stand in for the colon, the slash
// and the blank, and the question mark for the double quote.
std::optional<std::int32_t> glyph_index(std::int32_t code) {
  std::int32_t g = 0;
  if (code >= 'A' && code <= 'Z')
    g = code - 'A';
  else if (code >= '0' && code <= '9')
    g = code - '0' + 26;
  else
    switch (code) {
      case '!': g = 37; break;
      case ',': g = 38; break;
      case '.': g = 39; break;
      case ':': g = 47; break;
      case '-': g = 45; break;
      case '"': g = 42; break;
      case '(': g = 40; break;
      case ')': g = 41; break;
      case '\'': g = 43; break;
      case '?': g = 42; break;
      case '/': g = 47; break;
      case ' ': g = 50; break;
      // Any other code counts on from the letters, so 91..119 reach the later cells; the rest
      // fall outside the glyphs and leave their slot undrawn.
      default: g = code - 'A'; break;
    }
  if (g < 0 || g >= glyph_count) return std::nullopt;
  return g;
}

}  // namespace

void set_scroller_start(stage::State& s) {
  s.scroll_message_length = static_cast<std::int32_t>(s.scroll_message.size());
  s.scroll_x = -64;
  s.scroll_position = 0;
}

void setup_scroller_glyphs(stage::Program& program) {
  present::Layer& layer = program.layer;
  layer.load_sprite(cap_left_sprite, assets::asset_bytes("scroller_cap_left"), present::sprite_mode_quad);
  layer.load_sprite(cap_right_sprite, assets::asset_bytes("scroller_cap_right"), present::sprite_mode_quad);
  layer.load_image(font_image, assets::asset_bytes("big_font_strip"));
  // Only whole cells: the strip's last columns, too narrow for one, are left out.
  for (std::int32_t k = 0; cell_width * k + cell_width <= layer.image_width(font_image); ++k) {
    layer.grab_image(font_image, first_glyph_image + k, cell_width * k, cell_top, cell_width, cell_height);
    layer.resize_image(first_glyph_image + k, glyph_size, glyph_size, present::resize_smooth);
  }
}

void draw_scroller(stage::Program& program) {
  present::Layer& layer = program.layer;
  stage::State& s = program.state;

  layer.begin_drawing(layer.screen_target());
  const std::string window = stage::upper_case(stage::sub_text(s.scroll_message, s.scroll_position, window_chars));
  for (std::int32_t i = 0; i < slot_count; ++i) {
    // Slots 0 and 1 both read the window's first character; slot 0 is never on the screen.
    const std::int32_t code = stage::first_char_code(stage::sub_text(window, i, 1));
    if (const auto g = glyph_index(code))
      layer.draw_image(layer.image_handle(first_glyph_image + *g), s.scroll_x + glyph_size * i, row_y);
  }
  layer.end_drawing();

  s.scroll_x -= step_pixels;
  if (s.scroll_x == advance_x) {
    s.scroll_x = start_x;
    ++s.scroll_position;
  }
  if (s.scroll_position > s.scroll_message_length - window_chars) s.scroll_position = 0;

  layer.show_sprite_keyed(cap_left_sprite, cap_left_x, cap_y);
  layer.show_sprite_keyed(cap_right_sprite, cap_right_x, cap_y);
}

}  // namespace effects
