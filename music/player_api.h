// The music player library's entry points as the program calls them: C linkage, 32-bit
// arguments and results, looked up by name in a mapping of the library.
#pragma once
#include <cstdint>
#include <string_view>

#include "music/module_loader.h"
#include "player/library/player_interface.h"

namespace music {

// The library's own declarations give the types: a changed signature fails to compile here.
using PlayMusic = decltype(&playOSMEMusicMem);
using SetVolume = decltype(&setOSMEVolume);
using ChannelLevel = decltype(&getOSMEChannelVU);
using StopMusic = decltype(&stopOSMEMusic);

inline constexpr std::string_view play_music_export = "playOSMEMusicMem";
inline constexpr std::string_view set_volume_export = "setOSMEVolume";
inline constexpr std::string_view channel_level_export = "getOSMEChannelVU";
inline constexpr std::string_view stop_music_export = "stopOSMEMusic";

// The entry point `name` of `module` as a function of type F, or nullptr when either is missing.
template <typename F>
F find_entry(const Module* module, std::string_view name) {
  return reinterpret_cast<F>(module_export(module, name));
}

}  // namespace music
