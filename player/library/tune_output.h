// A tune's sound output, one implementation per platform (tune_output_sdl.cpp on Linux,
// tune_output_waveout.cpp on Windows). Starting one returns at once: the device is opened on a
// thread of its own, because probing devices can take most of a second (much of it where there is
// no sound card) and the program's frames must not wait for it. From then on the output plays
// what the tune renders. Without a usable device the tune stays silent, with no error and no wait.
#pragma once
#include <memory>

#include "sndh_player.h"

namespace player_library {

struct TuneOutput;  // each platform's own

// Waits for the opener, then closes the device: once it returns, the audio thread is out of the
// tune for good.
struct TuneOutputStop {
  void operator()(TuneOutput* output) const;
};
using TuneOutputPtr = std::unique_ptr<TuneOutput, TuneOutputStop>;

// Starts opening an output for `tune`, which must outlive it; empty when not even that could be
// had (out of memory): the tune then stays silent.
TuneOutputPtr start_tune_output(player::SndhPlayer& tune);

}  // namespace player_library
