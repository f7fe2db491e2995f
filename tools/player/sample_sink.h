// Where sndh2wav's frames go: a WAV stream of our own, or FLAC, Ogg Vorbis or Ogg Opus through
// libsndfile, which also writes the tune's tags into the formats that hold them.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

#include "file_format.h"

namespace tools {

struct SinkTags {
  std::string title, artist, year, comment;
  int track = 0;  // the subtune
};

class SampleSink {
 public:
  virtual ~SampleSink() = default;
  // Interleaved frames; after a failure further writes are ignored (see error()).
  virtual void write(std::span<const std::int16_t> samples) = 0;
  // Completes the stream (the caller then closes the file); false, see error(), when anything failed.
  virtual bool finish() = 0;
  virtual const std::string& error() const = 0;
  virtual std::uint64_t frames() const = 0;  // written so far
};

// A sink writing to `out` (not owned); its error() says when it could not start.
std::unique_ptr<SampleSink> make_sink(FileFormat format, std::FILE* out, bool seekable, std::uint32_t rate,
                                      int channels, std::uint64_t expected_frames, const SinkTags& tags);

}  // namespace tools
