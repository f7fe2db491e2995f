// One SDL audio device fed by a tune player on SDL's audio thread, 16-bit at the player's output
// rate and channels (stereo unless the player was set otherwise).
#pragma once
#include <SDL.h>

#include "sndh_player.h"

namespace player {

class AudioDevice {
 public:
  // Opens a device that renders from `source`; check open() before relying on it.
  explicit AudioDevice(SndhPlayer& source);
  // Closing waits until the audio thread has left the player.
  ~AudioDevice();
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  bool open() const { return device_ != 0; }
  void start();

 private:
  static void fill(void* source, Uint8* stream, int length);

  bool subsystem_ = false;  // our own reference on SDL's audio subsystem
  SDL_AudioDeviceID device_ = 0;
};

}  // namespace player
