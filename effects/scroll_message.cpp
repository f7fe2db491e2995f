#include "effects/scroll_message.h"

#include "assets/catalogue.h"
#include "stage/texts.h"

namespace effects {

// The 12 blanks in front, with the first piece's own 9, let the scroller open on an empty row.
constexpr std::int32_t leading_blanks = 12;

void build_scroll_message(stage::State& state) {
  const auto fragments = assets::scroll_fragments();
  // Assigned afresh, never appended to: building again gives the same message.
  state.scroll_message.clear();
  for (const std::string_view fragment : fragments) state.scroll_message += fragment;
  state.scroll_message = stage::spaces(leading_blanks) + state.scroll_message;
}

}  // namespace effects
