/*
 * Picks the sink for a format: WAV goes to a WavStream, wrapped here to fit the SampleSink
 * interface, and every other format to make_encoded_sink().
 */
#include "sample_sink.h"

#include "encoded_sink.h"
#include "wav_stream.h"

namespace tools {

namespace {

class WavSink : public SampleSink {
 public:
  WavSink(std::FILE* out, bool seekable, std::uint32_t rate, int channels, std::uint64_t expected)
      : wav_(out, seekable, rate, channels, expected) {}
  void write(std::span<const std::int16_t> samples) override { wav_.write(samples); }
  bool finish() override { return wav_.finish(); }
  const std::string& error() const override { return wav_.error(); }
  std::uint64_t frames() const override { return wav_.frames(); }

 private:
  WavStream wav_;
};

}  // namespace

std::unique_ptr<SampleSink> make_sink(FileFormat format, std::FILE* out, bool seekable, std::uint32_t rate,
                                      int channels, std::uint64_t expected_frames, const SinkTags& tags) {
  // Only the WAV sink is told whether `out` can seek and how many frames to expect; the tags reach
  // only the encoded formats.
  if (format == FileFormat::wav) return std::make_unique<WavSink>(out, seekable, rate, channels, expected_frames);
  return make_encoded_sink(format, out, rate, channels, tags);
}

}  // namespace tools
