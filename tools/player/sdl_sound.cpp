#include "sdl_sound.h"

#include <span>
#include <string>

#include "io/alsa_errors.h"

namespace tools {

namespace {

constexpr Uint16 buffer_frames = 1024;  // about 23 ms at 44.1 kHz: short enough for live keys

}  // namespace

SdlSound::SdlSound(Deck& source, std::uint32_t rate, int channels) : source_(source) {
  const io::AlsaErrorsSilenced quiet;  // probing for devices prints what the user cannot act on
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error_ = SDL_GetError();
    return;
  }
  subsystem_ = true;
  SDL_AudioSpec want{};
  want.freq = int(rate);
  want.format = AUDIO_S16SYS;
  want.channels = Uint8(channels);
  want.samples = buffer_frames;
  want.callback = fill;
  want.userdata = this;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts when the hardware wants another format.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) error_ = SDL_GetError();
}

SdlSound::~SdlSound() {
  if (device_) SDL_CloseAudioDevice(device_);
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlSound::pause(bool paused) {
  if (device_) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

void SdlSound::fill(void* self_pointer, Uint8* stream, int length) {
  auto* self = static_cast<SdlSound*>(self_pointer);
  const size_t samples = size_t(length) / sizeof(std::int16_t);
  self->source_.render(std::span(reinterpret_cast<std::int16_t*>(stream), samples));
}

}  // namespace tools
