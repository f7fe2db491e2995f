// The music player library's image, built with the program and carried inside it as one
// read-only block; empty in a build without the player.
#pragma once
#include <cstdint>
#include <span>

namespace music {
std::span<const std::uint8_t> embedded_player_image();
}
