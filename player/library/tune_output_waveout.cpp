// The tune's output on Windows: a waveOut device (winmm), opened and fed by a thread of its own.
// A few buffers are queued on the device; as each comes back played, the device signals an event
// and the thread renders the next stretch of the tune into it and queues it again. No std::thread
// and no exceptions here: the library reports failures as result codes (only the runtime linked in
// throws, and catches, inside itself; the loader makes its unwind table known for that).
#include <windows.h>
// After windows.h, which it needs.
#include <mmsystem.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <new>
#include <span>

#include "tune_output.h"

namespace player_library {
namespace {

// Four buffers of 1024 frames: about 93 ms queued at 44.1 kHz, enough to ride out a busy frame
// of the program, short enough for level bars to follow what is heard.
constexpr std::size_t buffer_count = 4;
constexpr std::size_t buffer_frames = 1024;
constexpr std::size_t most_channels = 2;
// The device signals every buffer it gives back; this only bounds a wait should a signal go astray.
constexpr DWORD longest_wait_ms = 100;

}  // namespace

struct TuneOutput {
  explicit TuneOutput(player::SndhPlayer& t) : tune(t) {}
  player::SndhPlayer& tune;
  HANDLE wake = nullptr;  // auto-reset: a buffer came back, or the output is to stop
  HANDLE thread = nullptr;
  std::atomic<bool> stopping{false};
  std::array<WAVEHDR, buffer_count> headers{};
  std::array<std::array<std::int16_t, buffer_frames * most_channels>, buffer_count> samples{};
};

namespace {

// Queues every prepared buffer the device does not hold, in the order they are played, each
// filled with what comes next in the tune. False when the device takes no more.
bool refill(TuneOutput& out, HWAVEOUT device, std::size_t prepared, std::size_t samples_per_buffer, std::size_t& next) {
  for (std::size_t n = 0; n < prepared; ++n) {
    WAVEHDR& header = out.headers[next];
    if ((header.dwFlags & WHDR_INQUEUE) != 0) return true;  // still playing: so are the ones after it
    out.tune.render(std::span(out.samples[next].data(), samples_per_buffer));
    if (waveOutWrite(device, &header, sizeof header) != MMSYSERR_NOERROR) return false;
    next = (next + 1) % prepared;
  }
  return true;
}

DWORD WINAPI play_main(void* argument) {
  TuneOutput& out = *static_cast<TuneOutput*>(argument);
  // The device must not run dry while the program is busy drawing.
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
  const player::SndhPlayer::OutputFormat tune_format = out.tune.output();
  const auto channels = static_cast<WORD>(tune_format.channels);
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = channels;
  format.nSamplesPerSec = tune_format.sample_rate;
  format.wBitsPerSample = 16;
  format.nBlockAlign = static_cast<WORD>(channels * sizeof(std::int16_t));
  format.nAvgBytesPerSec = tune_format.sample_rate * format.nBlockAlign;
  HWAVEOUT device = nullptr;
  // The wave mapper converts to whatever the hardware wants. No device: the tune stays silent.
  if (waveOutOpen(&device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(out.wake), 0, CALLBACK_EVENT) !=
      MMSYSERR_NOERROR)
    return 0;

  const std::size_t samples_per_buffer = buffer_frames * channels;
  std::size_t prepared = 0;
  for (; prepared < buffer_count; ++prepared) {
    WAVEHDR& header = out.headers[prepared];
    header.lpData = reinterpret_cast<LPSTR>(out.samples[prepared].data());
    header.dwBufferLength = static_cast<DWORD>(samples_per_buffer * sizeof(std::int16_t));
    if (waveOutPrepareHeader(device, &header, sizeof header) != MMSYSERR_NOERROR) break;
  }
  std::size_t next = 0;
  while (!out.stopping.load() && refill(out, device, prepared, samples_per_buffer, next))
    WaitForSingleObject(out.wake, longest_wait_ms);

  // Reset hands every queued buffer back at once, so the device closes without playing them out.
  waveOutReset(device);
  for (std::size_t i = 0; i < prepared; ++i) waveOutUnprepareHeader(device, &out.headers[i], sizeof out.headers[i]);
  waveOutClose(device);
  return 0;
}

}  // namespace

TuneOutputPtr start_tune_output(player::SndhPlayer& tune) {
  TuneOutputPtr output(new (std::nothrow) TuneOutput(tune));
  if (output == nullptr) return output;
  output->wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // Without an event or a thread nothing could feed a device: the tune stays silent.
  if (output->wake != nullptr) output->thread = CreateThread(nullptr, 0, &play_main, output.get(), 0, nullptr);
  return output;
}

void TuneOutputStop::operator()(TuneOutput* output) const {
  if (output->thread != nullptr) {
    output->stopping = true;
    SetEvent(output->wake);
    WaitForSingleObject(output->thread, INFINITE);
    CloseHandle(output->thread);
  }
  if (output->wake != nullptr) CloseHandle(output->wake);
  delete output;
}

}  // namespace player_library
