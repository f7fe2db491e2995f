#include "audio_device.h"

#include <cstdint>
#include <span>

#include "io/alsa_errors.h"

namespace player {
namespace {
// About 23 ms per callback: short enough for the level bars to follow the music.
constexpr Uint16 buffer_samples = 1024;
}  // namespace

AudioDevice::AudioDevice(SndhPlayer& source) {
  const io::AlsaErrorsSilenced quiet;
  // SDL counts subsystem references, so the program's own sound output and every player instance
  // can each hold one.
  subsystem_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  if (!subsystem_) return;
  SDL_AudioSpec wanted{};
  wanted.freq = static_cast<int>(source.output().sample_rate);
  wanted.format = AUDIO_S16SYS;
  wanted.channels = static_cast<Uint8>(source.output().channels);
  wanted.samples = buffer_samples;
  wanted.callback = &AudioDevice::fill;
  wanted.userdata = &source;
  // No changes allowed: SDL converts to whatever the hardware wants.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
}

AudioDevice::~AudioDevice() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioDevice::start() {
  if (device_ != 0) SDL_PauseAudioDevice(device_, 0);
}

void AudioDevice::fill(void* source, Uint8* stream, int length) {
  auto* samples = reinterpret_cast<std::int16_t*>(stream);
  static_cast<SndhPlayer*>(source)->render(std::span<std::int16_t>(samples, static_cast<std::size_t>(length) / 2));
}

}  // namespace player
