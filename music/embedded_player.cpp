/*
 * Exposes the bytes between two linked-in symbols as a span, with the end symbol excluded.
 */
#include "music/embedded_player.h"

extern "C" const std::uint8_t music_player_image_begin[];
extern "C" const std::uint8_t music_player_image_end[];

namespace music {

std::span<const std::uint8_t> embedded_player_image() { return {music_player_image_begin, music_player_image_end}; }

}  // namespace music
