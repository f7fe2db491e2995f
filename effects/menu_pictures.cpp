/*
 * Hands the same program to two set-up steps, the logo strips last.
 */
#include "effects/menu_pictures.h"

#include "effects/backdrop_title.h"
#include "effects/logo.h"

namespace effects {

void setup_menu_pictures(stage::Program& program) {
  setup_backdrop_and_title(program);
  setup_logo_strips(program);
}

}  // namespace effects
