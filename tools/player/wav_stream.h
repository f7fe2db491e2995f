// A 16-bit PCM WAV stream written as samples arrive, so a render of any length never sits whole
// in memory. The header goes first, sized for the frames the caller expects; finish() corrects
// it when fewer came. A stream that cannot seek back (a pipe) is instead padded with silence to
// the size its header announced, so a reader never meets a header that lies. When the length
// is not known ahead, the header carries the open-ended sizes (0xFFFFFFFF) that streaming
// readers take as "until the data ends".
#pragma once
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace tools {

class WavStream {
 public:
  static constexpr std::uint64_t unknown_length = 0;

  // Writes the header to `out` (not owned; the caller closes it). Check error() before writing.
  WavStream(std::FILE* out, bool seekable, std::uint32_t rate, int channels, std::uint64_t expected_frames);

  // Interleaved frames. Writes stop at the format's 4 GiB limit, which is an error.
  void write(std::span<const std::int16_t> samples);
  // Makes the sizes match the data (see above) and flushes; false (see error()) when anything
  // failed. The caller still closes the stream.
  bool finish();

  const std::string& error() const { return error_; }
  // Frames written by write(), without any padding.
  std::uint64_t frames() const { return data_bytes_ / block(); }

 private:
  std::uint64_t block() const { return 2 * std::uint64_t(channels_); }
  void write_header(std::uint64_t data_bytes);
  void fail(const char* what);

  std::FILE* file_;
  bool seekable_;
  std::uint32_t rate_;
  int channels_;
  std::uint64_t announced_bytes_;  // what the header says; unknown_length: open-ended
  std::uint64_t data_bytes_ = 0;
  std::string error_;
};

}  // namespace tools
