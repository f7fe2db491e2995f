#include "directsound_output.h"

#include <dsound.h>
#include <mmreg.h>

#include <algorithm>
#include <cstdint>
#include <span>

#include "present/sound_mixer.h"
#include "system_library.h"

namespace present {
namespace {

using DirectSoundCreateFunction = HRESULT(WINAPI*)(LPCGUID, LPDIRECTSOUND*, LPUNKNOWN);

constexpr DWORD bytes_per_sample = sizeof(std::int16_t);  // 16-bit mono
constexpr DWORD ring_bytes = 8192 * bytes_per_sample;     // 186 ms at 44.1 kHz
// How far ahead of the play cursor the thread keeps the buffer filled (46 ms, about what an SDL
// device of 1024 samples holds): short enough that a sound starts with its frame, long enough to
// ride out a late wake-up.
constexpr DWORD lead_bytes = 2048 * bytes_per_sample;
// Never less than this ahead of the device's write cursor, on devices that commit more than the
// lead themselves.
constexpr DWORD least_ahead_of_device = 512 * bytes_per_sample;
constexpr DWORD poll_ms = 5;

// Cursors should sit on whole samples; a device that says otherwise must not split one.
std::uint64_t whole_samples_down(std::uint64_t bytes) { return bytes / bytes_per_sample * bytes_per_sample; }
std::uint64_t whole_samples_up(std::uint64_t bytes) { return whole_samples_down(bytes + bytes_per_sample - 1); }

WAVEFORMATEX mixer_format() {
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 1;
  format.nSamplesPerSec = SoundMixer::output_rate;
  format.wBitsPerSample = 16;
  format.nBlockAlign = static_cast<WORD>(bytes_per_sample);
  format.nAvgBytesPerSec = SoundMixer::output_rate * bytes_per_sample;
  return format;
}

// Mixes `bytes` bytes into the ring at `offset`; false when the buffer cannot be locked.
bool fill(IDirectSoundBuffer& buffer, SoundMixer& mixer, DWORD offset, DWORD bytes) {
  void* first = nullptr;
  void* second = nullptr;
  DWORD first_bytes = 0, second_bytes = 0;
  HRESULT result = buffer.Lock(offset, bytes, &first, &first_bytes, &second, &second_bytes, 0);
  if (result == DSERR_BUFFERLOST && SUCCEEDED(buffer.Restore())) {
    buffer.Play(0, 0, DSBPLAY_LOOPING);  // a restored buffer has stopped
    result = buffer.Lock(offset, bytes, &first, &first_bytes, &second, &second_bytes, 0);
  }
  if (FAILED(result)) return false;
  // The ring's offsets and sizes are whole samples, so both parts hold whole 16-bit samples.
  mixer.mix({static_cast<std::int16_t*>(first), first_bytes / bytes_per_sample});
  if (second) mixer.mix({static_cast<std::int16_t*>(second), second_bytes / bytes_per_sample});
  buffer.Unlock(first, first_bytes, second, second_bytes);
  return true;
}

}  // namespace

DirectSoundOutput::DirectSoundOutput(SoundMixer& mixer, HWND owner)
    : thread_([this, &mixer, owner] { run(mixer, owner); }) {}

DirectSoundOutput::~DirectSoundOutput() {
  stop_ = true;
  thread_.join();
}

void DirectSoundOutput::run(SoundMixer& mixer, HWND owner) {
  // It sleeps nearly all the time; when it wakes, the device is waiting for it.
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
  const SystemLibrary library(L"dsound.dll");
  const auto create = library.function<DirectSoundCreateFunction>("DirectSoundCreate");
  if (!create) return;
  {
    // Released before the library is.
    ComPtr<IDirectSound> sound;
    if (FAILED(create(nullptr, sound.put(), nullptr)) || FAILED(sound->SetCooperativeLevel(owner, DSSCL_PRIORITY)))
      return;
    WAVEFORMATEX format = mixer_format();
    // The device mixes at our rate and width where it can (priority level allows asking).
    DSBUFFERDESC primary_description{};
    primary_description.dwSize = sizeof(primary_description);
    primary_description.dwFlags = DSBCAPS_PRIMARYBUFFER;
    ComPtr<IDirectSoundBuffer> primary;
    if (SUCCEEDED(sound->CreateSoundBuffer(&primary_description, primary.put(), nullptr))) primary->SetFormat(&format);

    // GLOBALFOCUS: the sounds go on while another program is in front.
    DSBUFFERDESC description{};
    description.dwSize = sizeof(description);
    description.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS;
    description.dwBufferBytes = ring_bytes;
    description.lpwfxFormat = &format;
    ComPtr<IDirectSoundBuffer> buffer;
    if (FAILED(sound->CreateSoundBuffer(&description, buffer.put(), nullptr))) return;
    if (!fill(*buffer.get(), mixer, 0, lead_bytes) || FAILED(buffer->Play(0, 0, DSBPLAY_LOOPING))) return;

    // Positions counted from the start without wrapping: `played` follows the play cursor,
    // `written` is where the mixer's next sample goes.
    std::uint64_t played = 0, written = lead_bytes;
    DWORD last_play = 0;
    while (!stop_) {
      Sleep(poll_ms);
      DWORD play = 0, write = 0;
      if (FAILED(buffer->GetCurrentPosition(&play, &write))) continue;
      played += (play + ring_bytes - last_play) % ring_bytes;
      last_play = play;
      // Fallen behind the device (the thread was held up): go on where writing is allowed again.
      const std::uint64_t writable_from = whole_samples_up(played + (write + ring_bytes - play) % ring_bytes);
      written = std::max(written, writable_from);
      // Never over what the device has yet to play.
      const std::uint64_t wanted = whole_samples_down(
          std::min(std::max(played + lead_bytes, writable_from + least_ahead_of_device), played + ring_bytes));
      if (written >= wanted) continue;
      const auto bytes = static_cast<DWORD>(wanted - written);
      if (fill(*buffer.get(), mixer, static_cast<DWORD>(written % ring_bytes), bytes)) written += bytes;
    }
    buffer->Stop();
  }
}

}  // namespace present
