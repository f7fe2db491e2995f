// One SDL audio device that plays a tune player: SDL's audio thread renders from it, the
// caller changes it only inside a Lock. Counts the frames it played, for the elapsed time.
#pragma once
#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "tune.h"

namespace tools {

class SdlSound {
 public:
  SdlSound(Tune& source, std::uint32_t rate, int channels);
  ~SdlSound();
  SdlSound(const SdlSound&) = delete;
  SdlSound& operator=(const SdlSound&) = delete;

  // Empty when the device is open; else SDL's reason.
  const std::string& error() const { return error_; }
  void pause(bool paused);
  std::uint64_t frames_played() const { return frames_.load(std::memory_order_relaxed); }
  void reset_frames() { frames_.store(0, std::memory_order_relaxed); }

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

  Tune& source_;
  int channels_;
  bool subsystem_ = false;
  SDL_AudioDeviceID device_ = 0;
  std::atomic<std::uint64_t> frames_{0};
  std::string error_;
};

}  // namespace tools
