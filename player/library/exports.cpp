// The music player library's entry points, with C linkage and 32-bit arguments as the program
// calls them. Each mapping of the library is its own instance: its state lives in this image's
// own globals, which are plain pointers and atomics so that nothing runs at start-up or exit
// except the finaliser below, which stops a tune still playing when the mapping is released.
// The sound output opens on a thread of its own: probing devices can take most of a second (much
// of it where there is no sound card), and the caller's frames must not wait for it.
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <new>
#include <span>

#include "io/sdl_audio.h"
#include "player/library/player_interface.h"
#include "sndh_player.h"

namespace {

using AudioDevice = io::SdlAudioDevice<player::SndhPlayer>;

struct Playback {
  player::SndhPlayer tune;
  AudioDevice* device = nullptr;  // written by the opener, read after it is joined
  pthread_t opener{};
  bool opener_running = false;
};

// Opens the sound output and starts it; without a usable device the tune stays silent.
void open_output(Playback& p) {
  p.device = new (std::nothrow) AudioDevice(p.tune, p.tune.output().sample_rate, p.tune.output().channels);
  if (p.device != nullptr && p.device->open()) p.device->pause(false);
}

void* opener_main(void* playback) {
  open_output(*static_cast<Playback*>(playback));
  // SDL keeps per-thread state (its error text) for threads it did not create until told.
  SDL_TLSCleanup();
  return nullptr;
}

// Written and read by the program's thread only; the audio thread sees the player it renders.
constinit Playback* playing = nullptr;
constinit std::atomic<std::int32_t> volume{100};

void stop_playback() {
  Playback* p = playing;
  if (p == nullptr) return;
  playing = nullptr;
  if (p->opener_running) pthread_join(p->opener, nullptr);
  delete p->device;  // the audio thread is out of the player once this returns
  p->tune.stop();
  delete p;
}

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
  // Where no thread can be had, the caller waits for the device instead.
  p->opener_running = pthread_create(&p->opener, nullptr, &opener_main, p) == 0;
  if (!p->opener_running) open_output(*p);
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
