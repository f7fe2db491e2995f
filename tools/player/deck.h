// The sound source of a live player: the subtune playing and the one queued after it, which
// takes over at the exact frame where the first ends, so that one follows the other without a
// gap. The sound device's thread renders from it; any other thread touches it only while it
// holds that thread out (the sound device's Lock).
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "tune.h"

namespace tools {

// One started subtune as the deck plays it.
struct Track {
  std::unique_ptr<Tune> tune;
  int file = 0;  // its place in the play list
  int subsong = 1;
  std::uint64_t length = 0;  // frames; 0: plays until it is moved on from
  std::uint64_t played = 0;  // frames rendered so far
  int serial = 0;            // tells one start from the next, even of the same subtune
  bool ended() const { return tune == nullptr || tune->crashed() || (length != 0 && played >= length); }
};

// Renders up to `frames` of `track` without sound (seeking forward), never past its end.
void skip_frames(Track& track, std::uint64_t frames, int channels);

class Deck {
 public:
  explicit Deck(int channels);

  // Interleaved frames: the current track, then the queued one from the frame where the current
  // ends; silence when there is nothing left.
  void render(std::span<std::int16_t> samples);

  // Starts `track` at once: the current one retires (as moved on from) and the queued is dropped.
  void play_now(Track track);
  // Takes over when the current one ends (at once when it has already ended).
  void queue(Track track);
  bool has_queued() const { return queued_.tune != nullptr; }
  // Null when nothing plays (before the first track, and after the last one ended).
  const Track* current() const { return current_.tune ? &current_ : nullptr; }
  // The current track rendered up to `frames` ahead without sound, never past its end.
  void skip(std::uint64_t frames) { skip_frames(current_, frames, channels_); }
  // 0 to 100, applied to what is rendered from now.
  void set_volume(int percent) { volume_ = percent; }
  // Tracks that ended or were moved on from since the last call, oldest first.
  std::vector<Track> take_retired();

 private:
  void retire_current();
  // The queued track in place of the current one; false when there is none.
  bool take_over();

  int channels_;
  int volume_ = 100;
  Track current_;
  Track queued_;
  std::vector<Track> retired_;
};

}  // namespace tools
