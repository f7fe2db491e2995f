#include "deck.h"

#include <algorithm>
#include <array>

namespace tools {

namespace {

constexpr size_t skip_chunk_frames = 4096;  // per render call while seeking; up to two channels

}  // namespace

void skip_frames(Track& track, std::uint64_t frames, int channels) {
  std::array<std::int16_t, skip_chunk_frames * 2> scratch;
  const std::uint64_t chunk = scratch.size() / size_t(channels);
  while (frames > 0 && !track.ended()) {
    std::uint64_t n = std::min(frames, chunk);
    if (track.length != 0) n = std::min(n, track.length - track.played);
    track.tune->render(std::span(scratch).first(size_t(n) * size_t(channels)));
    track.played += n;
    frames -= n;
  }
}

Deck::Deck(int channels) : channels_(channels) {
  // Retiring happens on the sound device's thread: room for a few, so that it never allocates
  // there in the usual run of things (one switch between two looks from the other thread).
  retired_.reserve(4);
}

void Deck::render(std::span<std::int16_t> samples) {
  const size_t channels = size_t(channels_);
  while (samples.size() >= channels) {
    if (current_.ended() && !take_over()) break;
    std::uint64_t frames = samples.size() / channels;
    if (current_.length != 0) frames = std::min(frames, current_.length - current_.played);
    const std::span<std::int16_t> part = samples.first(size_t(frames) * channels);
    current_.tune->render(part);  // after a crash: silence, and the track has ended
    current_.played += frames;
    if (volume_ < 100)
      for (std::int16_t& s : part) s = std::int16_t(s * volume_ / 100);
    samples = samples.subspan(part.size());
  }
  std::fill(samples.begin(), samples.end(), std::int16_t{0});
}

void Deck::queue(Track track) {
  queued_ = std::move(track);
  if (current_.ended()) take_over();
}

void Deck::play_now(Track track) {
  if (current_.tune) retire_current();
  queued_ = Track{};
  current_ = std::move(track);
}

std::vector<Track> Deck::take_retired() {
  std::vector<Track> taken;
  taken.reserve(4);
  taken.swap(retired_);
  return taken;
}

bool Deck::take_over() {
  if (current_.tune) retire_current();
  if (!queued_.tune) return false;
  current_ = std::move(queued_);
  queued_ = Track{};
  return true;
}

void Deck::retire_current() {
  retired_.push_back(std::move(current_));
  current_ = Track{};
}

}  // namespace tools
