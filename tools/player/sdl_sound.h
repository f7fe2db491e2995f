// One SDL audio device that plays a deck: SDL's audio thread renders from it, the caller changes
// it only inside a Lock.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <string>

#include "deck.h"

namespace tools {

class SdlSound {
 public:
  SdlSound(Deck& source, std::uint32_t rate, int channels);
  ~SdlSound();
  SdlSound(const SdlSound&) = delete;
  SdlSound& operator=(const SdlSound&) = delete;

  // Empty when the device is open; else SDL's reason.
  const std::string& error() const { return error_; }
  void pause(bool paused);

  // Holds SDL's audio thread out of the player while it lives.
  class Lock {
   public:
    explicit Lock(SdlSound& s) : device_(s.device_) {
      if (device_) SDL_LockAudioDevice(device_);
    }
    ~Lock() {
      if (device_) SDL_UnlockAudioDevice(device_);
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    SDL_AudioDeviceID device_;
  };

 private:
  static void fill(void* self, Uint8* stream, int length);

  Deck& source_;
  bool subsystem_ = false;
  SDL_AudioDeviceID device_ = 0;
  std::string error_;
};

}  // namespace tools
