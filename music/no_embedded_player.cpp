#include "music/embedded_player.h"

namespace music {

// A build without the player library: the program runs silent.
std::span<const std::uint8_t> embedded_player_image() { return {}; }

}  // namespace music
