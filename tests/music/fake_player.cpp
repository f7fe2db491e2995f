// Stands in for the music player library in the program's tests: it exports the player's four
// entry points and reports every call, and its own release, to the program that mapped it
// through `record_player_event`, which that program defines.
#include <cstdint>
#include <cstdio>

#include "player/library/player_interface.h"

extern "C" void record_player_event(const char* event);

namespace {

constinit std::int32_t level_base = -1;  // -1: nothing playing

__attribute__((destructor)) void on_release() { record_player_event("release"); }

}  // namespace

extern "C" {

std::int32_t playOSMEMusicMem(const void* data, std::int32_t size, std::int32_t subsong) {
  char event[96];
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::snprintf(event, sizeof event, "play %d bytes subsong %d first %02x", size, subsong, size > 0 ? bytes[0] : 0);
  record_player_event(event);
  level_base = subsong;
  return 0;
}

void setOSMEVolume(std::int32_t volume) {
  char event[32];
  std::snprintf(event, sizeof event, "volume %d", volume);
  record_player_event(event);
}

// Levels a test can recognise: 3, 4, 5 for channels 0..2 of subsong 2, and so on.
std::int32_t getOSMEChannelVU(std::int32_t channel) { return level_base < 0 ? 0 : (level_base + 1 + channel) % 16; }

void stopOSMEMusic() {
  record_player_event("stop");
  level_base = -1;
}

}  // extern "C"
