// A 16-bit PCM WAV file written as samples arrive: the header goes first with empty sizes and
// is patched by finish(), so a render of any length never sits whole in memory.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

namespace tools {

class WavStream {
 public:
  // Opens (truncates) `path`; check error() before writing.
  WavStream(const std::string& path, std::uint32_t rate, int channels);

  // Interleaved frames. Writes stop at the format's 4 GiB limit, which is an error.
  void write(std::span<const std::int16_t> samples);
  // Patches the sizes and closes the file; false (see error()) when anything failed.
  bool finish();

  const std::string& error() const { return error_; }
  std::uint64_t frames() const { return data_bytes_ / (2 * std::uint64_t(channels_)); }

 private:
  void write_header();
  void fail(const char* what);

  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> file_;
  std::uint32_t rate_;
  int channels_;
  std::uint64_t data_bytes_ = 0;
  std::string error_;
};

}  // namespace tools
