// The music player library's entry points, with C linkage and 32-bit arguments as the program
// calls them. Each mapping of the library is its own instance: its state lives in this image's
// own globals, which are plain pointers and atomics so that nothing runs at start-up or exit
// except the finaliser below, which stops a tune still playing when the mapping is released.
#include <atomic>
#include <cstdint>
#include <new>
#include <span>

#include "audio_device.h"
#include "sndh_player.h"

namespace {

struct Playback {
  player::SndhPlayer tune;
  player::AudioDevice* device = nullptr;
};

constexpr std::int32_t no_sound_output = -8;

// Written and read by the program's thread only; the audio thread sees the player it renders.
constinit Playback* playing = nullptr;
constinit std::atomic<std::int32_t> volume{100};

void stop_playback() {
  Playback* p = playing;
  if (p == nullptr) return;
  playing = nullptr;
  delete p->device;  // the audio thread is out of the player once this returns
  p->tune.stop();
  delete p;
}

__attribute__((destructor)) void on_release() { stop_playback(); }

}  // namespace

#pragma GCC visibility push(default)
extern "C" {

// Loads a tune (ICE!-packed or plain SNDH), starts `subsong` (0: the tune's default) and plays
// it on a sound output of its own. 0 on success, a negative code otherwise.
std::int32_t playOSMEMusicMem(const void* data, std::int32_t size, std::int32_t subsong) {
  stop_playback();
  if (data == nullptr || size <= 0) return player::kPlayerNotATune;
  auto* p = new (std::nothrow) Playback;
  if (p == nullptr) return player::kPlayerTooLarge;
  p->tune.set_volume(volume.load());
  const std::int32_t result =
      p->tune.play(std::span(static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(size)), subsong);
  if (result != player::kPlayerOk) {
    delete p;
    return result;
  }
  p->device = new (std::nothrow) player::AudioDevice(p->tune);
  if (p->device == nullptr || !p->device->open()) {
    delete p->device;
    delete p;
    return no_sound_output;
  }
  playing = p;
  p->device->start();
  return 0;
}

// 0..100; kept for tunes started later as well.
void setOSMEVolume(std::int32_t level) {
  volume = level;
  if (playing != nullptr) playing->tune.set_volume(level);
}

// The level 0..15 of sound-chip channel 0, 1 or 2; 0 while nothing plays.
std::int32_t getOSMEChannelVU(std::int32_t channel) {
  return playing != nullptr ? playing->tune.channel_level(channel) : 0;
}

// Stops playback, waits for the audio thread and releases the sound output.
void stopOSMEMusic() { stop_playback(); }

}  // extern "C"
#pragma GCC visibility pop
