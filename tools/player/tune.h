// A tune as the tools play it: the installed player library (sndhrender.h) does the playing; the
// header is also read here, whole, for the listings the tools print (timer, FRMS and TIME tags),
// which the library's small interface does not carry.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "player/sndh.h"
#include "sndhrender.h"

namespace tools {

class Tune {
 public:
  // An sndhr_result; on failure error_text() says why in a few words.
  int load(std::span<const std::uint8_t> bytes);
  const player::SndhInfo& info() const { return info_; }
  const std::string& error_text() const { return error_; }

  int set_output(std::uint32_t rate, int channels);
  int set_mute(std::uint32_t mask);
  // Starts subtune n (0: the default) and runs its INIT to the end.
  int start(int n);
  int subsong() const { return subsong_; }  // the one started (or tried), 1-based
  // Fills interleaved frames; false once the tune has crashed (the rest is silence).
  bool render(std::span<std::int16_t> samples);
  bool crashed() const { return crashed_; }
  int channel_level(int channel) const;
  // The sound chip's registers after each PLAY call go to `trace` (sndhrender.h); null stops it.
  int set_register_trace(sndhr_register_trace trace, void* user) {
    return sndhr_set_register_trace(handle_.get(), trace, user);
  }
  // The last call's record, at the end of a render.
  int flush_register_trace() { return sndhr_flush_register_trace(handle_.get()); }
  // What ended the tune, with " in INIT" when that is where it happened and not plain from the text.
  std::string problem_line() const;

 private:
  struct Closer {
    void operator()(sndhr_tune* t) const { sndhr_close(t); }
  };
  std::unique_ptr<sndhr_tune, Closer> handle_;
  player::SndhInfo info_;
  std::string error_;
  int subsong_ = 1;
  int channels_ = 2;  // the library's default
  int start_result_ = SNDHR_NOT_STARTED;
  bool crashed_ = false;
};

}  // namespace tools
