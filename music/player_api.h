// The music player library's entry points as the program calls them: C linkage, 32-bit
// arguments and results, looked up by name in a mapping of the library.
#pragma once
#include <cstdint>
#include <string_view>

#include "music/module_loader.h"

namespace music {

using PlayMusic = std::int32_t (*)(const void* data, std::int32_t size, std::int32_t subsong);
using SetVolume = void (*)(std::int32_t volume);
using ChannelLevel = std::int32_t (*)(std::int32_t channel);
using StopMusic = void (*)();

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
