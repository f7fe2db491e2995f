// The program's side of the music player: one mapping of the player library per tune, the entry
// points looked up in it, and the calls made through them. A missing mapping or entry point is
// never called; the program then simply stays silent.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "music/module_loader.h"
#include "music/player_api.h"

namespace music {

struct TunePlayer {
  ModulePtr module;
  PlayMusic play = nullptr;
  ChannelLevel channel_level = nullptr;
  SetVolume set_volume = nullptr;
  // Why the program stays silent with this player (a fixed text: the loader's reason, or the
  // missing play entry point); empty when it can play.
  std::string_view refusal;
};

// Maps `player_image` and looks up the entry points for playing, levels and volume, in that order.
TunePlayer map_player(std::span<const std::uint8_t> player_image);

// Starts `tune` (its whole stored block) as `subsong`, then sets full volume.
void play_tune(const TunePlayer& player, std::span<const std::uint8_t> tune, std::int32_t subsong);

// The level of one sound-chip channel, 0 while nothing can be asked.
std::int32_t channel_level(const TunePlayer& player, std::int32_t channel);

// Looks the stop entry point up by name at this moment and calls it; the mapping stays.
void stop_tune(const TunePlayer& player);

// Releases the mapping, which ends its tune.
void release_player(TunePlayer& player);

}  // namespace music
