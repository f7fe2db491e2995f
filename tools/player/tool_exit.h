// Exit codes shared by the tune tools, so scripts can tell a broken file from a broken tune.
#pragma once

namespace tools {

enum ExitCode : int {
  kExitOk = 0,
  kExitFileError = 1,    // IN could not be read, or OUT could not be written
  kExitBadOption = 2,    // unknown option, bad value, missing file name, no such subtune
  kExitNotATune = 3,     // neither SNDH nor ICE!-packed SNDH, damaged packing, or too large
  kExitTuneCrashed = 4,  // the tune's own code failed (INIT or PLAY ran away, crashed, halted)
  kExitSilent = 5,       // the render finished but never made a sound
  kExitNoAudio = 6,      // no sound device could be opened
};

}  // namespace tools
