// Sound effects through DirectSound, loaded at run time from dsound.dll: one streaming buffer,
// kept filled from the mixer on a thread of its own. The device is opened on that thread too, so
// no frame waits for it; where there is none (no library, no sound card) the thread ends and the
// program runs silent.
#pragma once
#include <windows.h>

#include <atomic>
#include <thread>

namespace present {

class SoundMixer;

class DirectSoundOutput {
 public:
  // `owner` is the top-level window DirectSound ties the device's cooperation to.
  DirectSoundOutput(SoundMixer& mixer, HWND owner);
  ~DirectSoundOutput();  // stops the buffer and joins the thread
  DirectSoundOutput(const DirectSoundOutput&) = delete;
  DirectSoundOutput& operator=(const DirectSoundOutput&) = delete;

 private:
  void run(SoundMixer& mixer, HWND owner);

  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace present
