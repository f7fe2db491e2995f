/*
 * Maps a player library, looks its exports up by name and plays tunes through the resulting
 * pointers, each checked for null before the call, so a missing export turns its call into a no-op
 * or a level of 0.
 */
#include "music/playback.h"

namespace music {
namespace {
constexpr std::int32_t full_volume = 100;
}

TunePlayer map_player(std::span<const std::uint8_t> player_image) {
  TunePlayer player;
  player.module.reset(load_module_image(player_image, &player.refusal));
  player.play = find_entry<PlayMusic>(player.module.get(), play_music_export);
  player.channel_level = find_entry<ChannelLevel>(player.module.get(), channel_level_export);
  player.set_volume = find_entry<SetVolume>(player.module.get(), set_volume_export);
  // A failed load leaves module null and keeps the reason already in refusal; this text covers a
  // library that loaded but lacks the one required export.
  if (player.module != nullptr && player.play == nullptr) player.refusal = "the player library has no play entry point";
  return player;
}

void play_tune(const TunePlayer& player, std::span<const std::uint8_t> tune, std::int32_t subsong) {
  if (player.play != nullptr) player.play(tune.data(), static_cast<std::int32_t>(tune.size()), subsong);
  if (player.set_volume != nullptr) player.set_volume(full_volume);
}

std::int32_t channel_level(const TunePlayer& player, std::int32_t channel) {
  return player.channel_level != nullptr ? player.channel_level(channel) : 0;
}

void stop_tune(const TunePlayer& player) {
  if (const auto stop = find_entry<StopMusic>(player.module.get(), stop_music_export)) stop();
}

// Overwriting the whole struct clears the entry pointers together with the module, so none is left
// pointing into a released mapping.
void release_player(TunePlayer& player) { player = TunePlayer{}; }

}  // namespace music
