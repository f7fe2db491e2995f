#include "encoded_sink.h"

#include <sndfile.h>

#include <string>

namespace tools {

namespace {

// libsndfile writes through the descriptor of the caller's stream, which it leaves open.
class SndfileSink : public SampleSink {
 public:
  SndfileSink(FileFormat format, std::FILE* out, std::uint32_t rate, int channels, const SinkTags& tags)
      : channels_(channels) {
    SF_INFO info{};
    info.samplerate = int(rate);
    info.channels = channels;
    info.format = format == FileFormat::flac     ? SF_FORMAT_FLAC | SF_FORMAT_PCM_16
                  : format == FileFormat::vorbis ? SF_FORMAT_OGG | SF_FORMAT_VORBIS
                                                 : SF_FORMAT_OGG | SF_FORMAT_OPUS;
    if (out == nullptr || std::fflush(out) != 0) {
      error_ = "no output";
      return;
    }
    file_ = sf_open_fd(::fileno(out), SFM_WRITE, &info, SF_FALSE);
    if (file_ == nullptr) {
      error_ = std::string("cannot write: ") + sf_strerror(nullptr);
      return;
    }
    // Tags go in before any audio: these formats keep them at the start.
    const std::string track = tags.track > 0 ? std::to_string(tags.track) : "";
    const std::pair<int, const std::string*> strings[] = {{SF_STR_TITLE, &tags.title},
                                                          {SF_STR_ARTIST, &tags.artist},
                                                          {SF_STR_DATE, &tags.year},
                                                          {SF_STR_COMMENT, &tags.comment},
                                                          {SF_STR_TRACKNUMBER, &track}};
    for (const auto& [id, text] : strings)
      if (!text->empty()) sf_set_string(file_, id, text->c_str());
  }
  ~SndfileSink() override {
    if (file_ != nullptr) sf_close(file_);
  }
  SndfileSink(const SndfileSink&) = delete;
  SndfileSink& operator=(const SndfileSink&) = delete;

  void write(std::span<const std::int16_t> samples) override {
    if (file_ == nullptr || !error_.empty() || samples.empty()) return;
    const sf_count_t n = sf_count_t(samples.size() / size_t(channels_));
    if (sf_writef_short(file_, samples.data(), n) != n) {
      error_ = std::string("cannot write: ") + sf_strerror(file_);
      return;
    }
    frames_ += std::uint64_t(n);
  }
  bool finish() override {
    if (file_ == nullptr) return false;
    if (sf_close(file_) != 0 && error_.empty()) error_ = "cannot write: the encoder could not finish";
    file_ = nullptr;
    return error_.empty();
  }
  const std::string& error() const override { return error_; }
  std::uint64_t frames() const override { return frames_; }

 private:
  SNDFILE* file_ = nullptr;
  int channels_;
  std::uint64_t frames_ = 0;
  std::string error_;
};

}  // namespace

std::unique_ptr<SampleSink> make_encoded_sink(FileFormat format, std::FILE* out, std::uint32_t rate, int channels,
                                              const SinkTags& tags) {
  return std::make_unique<SndfileSink>(format, out, rate, channels, tags);
}

}  // namespace tools
