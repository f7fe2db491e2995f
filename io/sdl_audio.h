// One SDL audio device fed on SDL's audio thread by a source's render(std::span<std::int16_t>):
// 16-bit samples at the rate and channel count asked for, SDL converting when the hardware wants
// another format. It opens paused; what the source's render reads changes only inside a Lock.
// Header-only, like alsa_errors.h: the tools and the hand-mapped player library each compile
// their own copy, so neither depends on the other.
#pragma once
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "io/alsa_errors.h"

namespace io {

template <typename Source>
class SdlAudioDevice {
 public:
  // 1024 frames per callback, about 23 ms at 44.1 kHz: short enough for level bars and live keys.
  static constexpr std::uint16_t buffer_frames = 1024;

  // `source` must outlive the device; check open() before relying on it.
  SdlAudioDevice(Source& source, std::uint32_t rate, int channels) {
    const AlsaErrorsSilenced quiet;  // probing for devices prints what the user cannot act on
    // SDL counts subsystem references, so every device (and the program's own output) holds one.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      error_ = SDL_GetError();
      return;
    }
    subsystem_ = true;
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(rate);
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(channels);
    wanted.samples = buffer_frames;
    wanted.callback = &fill;
    wanted.userdata = &source;
    // No changes allowed: SDL converts to whatever the hardware wants.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (device_ == 0) error_ = SDL_GetError();
  }
  // Closing waits until the audio thread has left the source.
  ~SdlAudioDevice() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  SdlAudioDevice(const SdlAudioDevice&) = delete;
  SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

  bool open() const { return device_ != 0; }
  // Empty when the device is open; else SDL's reason.
  const std::string& error() const { return error_; }
  void pause(bool paused) {
    if (device_ != 0) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
  }

  // Holds SDL's audio thread out of the source while it lives.
  class Lock {
   public:
    explicit Lock(SdlAudioDevice& d) : device_(d.device_) {
      if (device_ != 0) SDL_LockAudioDevice(device_);
    }
    ~Lock() {
      if (device_ != 0) SDL_UnlockAudioDevice(device_);
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    SDL_AudioDeviceID device_;
  };

 private:
  static void fill(void* source, Uint8* stream, int length) {
    auto* samples = reinterpret_cast<std::int16_t*>(stream);
    static_cast<Source*>(source)->render(
        std::span<std::int16_t>(samples, static_cast<std::size_t>(length) / sizeof(std::int16_t)));
  }

  bool subsystem_ = false;  // our own reference on SDL's audio subsystem
  SDL_AudioDeviceID device_ = 0;
  std::string error_;
};

}  // namespace io
