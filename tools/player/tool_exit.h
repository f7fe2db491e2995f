// Exit codes shared by the tune tools, so scripts can tell a broken file from a broken tune.
#pragma once

namespace tools {

enum ExitCode : int {
  exit_ok = 0,
  exit_file_error = 1,    // IN could not be read, or OUT could not be written
  exit_bad_option = 2,    // unknown option, bad value, missing file name, no such subtune
  exit_not_a_tune = 3,    // neither SNDH nor ICE!-packed SNDH, damaged packing, or too large
  exit_tune_crashed = 4,  // the tune's own code failed (INIT or PLAY ran away, crashed, halted)
  exit_silent = 5,        // the render finished but never made a sound
  exit_no_audio = 6,      // no sound device could be opened
};

}  // namespace tools
