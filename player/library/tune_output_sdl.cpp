// The tune's output on Linux: an SDL audio device, opened on a POSIX thread of its own, that calls
// the tune's render() on SDL's audio thread.
#include <pthread.h>

#include <new>

#include "io/sdl_audio.h"
#include "tune_output.h"

namespace player_library {

using AudioDevice = io::SdlAudioDevice<player::SndhPlayer>;

struct TuneOutput {
  explicit TuneOutput(player::SndhPlayer& t) : tune(t) {}
  player::SndhPlayer& tune;
  AudioDevice* device = nullptr;  // written by the opener, read after it is joined
  pthread_t opener{};
  bool opener_running = false;
};

namespace {

// Opens the sound output and starts it; without a usable device the tune stays silent.
void open_output(TuneOutput& output) {
  player::SndhPlayer& tune = output.tune;
  output.device = new (std::nothrow) AudioDevice(tune, tune.output().sample_rate, tune.output().channels);
  if (output.device != nullptr && output.device->open()) output.device->pause(false);
}

void* opener_main(void* output) {
  open_output(*static_cast<TuneOutput*>(output));
  // SDL keeps per-thread state (its error text) for threads it did not create until told.
  SDL_TLSCleanup();
  return nullptr;
}

}  // namespace

TuneOutputPtr start_tune_output(player::SndhPlayer& tune) {
  TuneOutputPtr output(new (std::nothrow) TuneOutput(tune));
  if (output == nullptr) return output;
  // Where no thread can be had, the caller waits for the device instead.
  output->opener_running = pthread_create(&output->opener, nullptr, &opener_main, output.get()) == 0;
  if (!output->opener_running) open_output(*output);
  return output;
}

void TuneOutputStop::operator()(TuneOutput* output) const {
  if (output->opener_running) pthread_join(output->opener, nullptr);
  delete output->device;  // closing waits until SDL's audio thread has left the tune
  delete output;
}

}  // namespace player_library
