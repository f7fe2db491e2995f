#include "app/scroll_message.h"

namespace app {

// Stand-in until the message is joined from its fragments.
void build_scroll_message(State&) {}

}  // namespace app
