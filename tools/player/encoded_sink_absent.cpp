#include <string>

#include "encoded_sink.h"

namespace tools {

namespace {

// Refuses at the start, before anything is written, with the reason.
class AbsentSink : public SampleSink {
 public:
  void write(std::span<const std::int16_t>) override {}
  bool finish() override { return false; }
  const std::string& error() const override { return error_; }
  std::uint64_t frames() const override { return 0; }

 private:
  std::string error_ = "FLAC, Ogg and Opus need libsndfile, which this build of sndh2wav was made without";
};

}  // namespace

std::unique_ptr<SampleSink> make_encoded_sink(FileFormat, std::FILE*, std::uint32_t, int, const SinkTags&) {
  return std::make_unique<AbsentSink>();
}

}  // namespace tools
