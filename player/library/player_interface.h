// The player library's four entry points: C linkage, 32-bit arguments and results. The library
// defines them, the program's music layer takes its function-pointer types from them, and the
// tests' stand-in player defines them too; all three read this one declaration, so a signature
// changed here fails to compile wherever it no longer fits.
#pragma once
#include <cstdint>

// Exported from the library's image, whose other symbols are hidden.
#pragma GCC visibility push(default)
extern "C" {

// Loads a tune (ICE!-packed or plain SNDH) and starts `subsong` (0: the tune's default) on a sound
// output of the library's own. 0 when the tune started, a negative code when it cannot be played.
std::int32_t playOSMEMusicMem(const void* data, std::int32_t size, std::int32_t subsong);
// 0..100; kept for tunes started later as well.
void setOSMEVolume(std::int32_t volume);
// The level 0..15 of sound-chip channel 0, 1 or 2; 0 while nothing plays.
std::int32_t getOSMEChannelVU(std::int32_t channel);
// Stops playback and releases the sound output.
void stopOSMEMusic();

}  // extern "C"
#pragma GCC visibility pop
