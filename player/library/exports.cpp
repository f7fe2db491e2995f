// The music player library's entry points, with C linkage and 32-bit arguments as the program
// calls them. Each mapping of the library is its own instance: its state lives in this image's
// own globals, which are plain pointers and atomics so that nothing runs at start-up or exit
// except the finaliser below, which stops a tune still playing when the mapping is released.
// The sound output is the platform's (tune_output.h); it opens on a thread of its own.
#include <atomic>
#include <cstdint>
#include <new>
#include <span>

#include "player/library/player_interface.h"
#include "sndh_player.h"
#include "tune_output.h"

namespace {

struct Playback {
  player::SndhPlayer tune;
  player_library::TuneOutputPtr output;  // declared after the tune: goes first
};

// Written and read by the program's thread only; the audio thread sees the player it renders.
constinit Playback* playing = nullptr;
constinit std::atomic<std::int32_t> volume{100};

void stop_playback() {
  Playback* p = playing;
  if (p == nullptr) return;
  playing = nullptr;
  p->output.reset();  // the audio thread is out of the player once this returns
  p->tune.stop();
  delete p;
}

// Run by the mapping's detach step (the ELF finalisers; the runtime's exit list of a Windows
// library, which its entry point runs on detach).
__attribute__((destructor)) void on_release() { stop_playback(); }

}  // namespace

// The entry points, declared and exported by player_interface.h.
extern "C" {

// The sound output opens on another thread; the tune stays silent if none can be opened.
std::int32_t playOSMEMusicMem(const void* data, std::int32_t size, std::int32_t subsong) {
  stop_playback();
  if (data == nullptr || size <= 0) return player::player_not_a_tune;
  auto* p = new (std::nothrow) Playback;
  if (p == nullptr) return player::player_out_of_memory;
  p->tune.set_volume(volume.load());
  const std::int32_t result =
      p->tune.play(std::span(static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(size)), subsong);
  if (result != player::player_ok) {
    delete p;
    return result;
  }
  p->output = player_library::start_tune_output(p->tune);
  playing = p;
  return 0;
}

void setOSMEVolume(std::int32_t level) {
  volume = level;
  if (playing != nullptr) playing->tune.set_volume(level);
}

std::int32_t getOSMEChannelVU(std::int32_t channel) {
  return playing != nullptr ? playing->tune.channel_level(channel) : 0;
}

// Waits for the audio thread before the sound output goes.
void stopOSMEMusic() { stop_playback(); }

}  // extern "C"
