#include "wav_stream.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

namespace tools {

namespace {

constexpr std::uint32_t header_bytes = 44;
// RIFF sizes are 32-bit and count the header too.
constexpr std::uint64_t max_data_bytes = 0xFFFFFFFFull - header_bytes;
constexpr std::uint32_t open_ended = 0xFFFFFFFF;

void put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
  put16(p, v & 0xFFFF);
  put16(p + 2, v >> 16);
}

}  // namespace

WavStream::WavStream(std::FILE* out, bool seekable, std::uint32_t rate, int channels, std::uint64_t expected_frames)
    : file_(out), seekable_(seekable), rate_(rate), channels_(channels), announced_bytes_(expected_frames * block()) {
  if (!file_) {
    error_ = "no output";
    return;
  }
  if (announced_bytes_ > max_data_bytes) {
    error_ = "longer than a WAV file can hold";
    return;
  }
  write_header(announced_bytes_);
}

void WavStream::fail(const char* what) {
  if (error_.empty()) error_ = std::string(what) + ": " + std::strerror(errno);
}

void WavStream::write_header(std::uint64_t data_bytes) {
  std::array<std::uint8_t, header_bytes> h{};
  const bool open = data_bytes == unknown_length && !seekable_;
  const std::uint32_t data = open ? open_ended : std::uint32_t(data_bytes);
  const std::uint32_t block_bytes = std::uint32_t(block());
  std::memcpy(&h[0], "RIFF", 4);
  put32(&h[4], open ? open_ended : 36 + data);
  std::memcpy(&h[8], "WAVE", 4);
  std::memcpy(&h[12], "fmt ", 4);
  put32(&h[16], 16);
  put16(&h[20], 1);  // PCM
  put16(&h[22], std::uint32_t(channels_));
  put32(&h[24], rate_);
  put32(&h[28], rate_ * block_bytes);
  put16(&h[32], block_bytes);
  put16(&h[34], 16);
  std::memcpy(&h[36], "data", 4);
  put32(&h[40], data);
  if (std::fwrite(h.data(), 1, h.size(), file_) != h.size()) fail("cannot write");
}

void WavStream::write(std::span<const std::int16_t> samples) {
  if (!file_ || !error_.empty() || samples.empty()) return;
  if (data_bytes_ + samples.size() * 2 > max_data_bytes) {
    error_ = "longer than a WAV file can hold";
    return;
  }
  // Little-endian on disk whatever the host is.
  std::vector<std::uint8_t> bytes(samples.size() * 2);
  for (size_t i = 0; i < samples.size(); ++i) put16(&bytes[2 * i], std::uint16_t(samples[i]));
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    fail("cannot write");
    return;
  }
  data_bytes_ += bytes.size();
}

bool WavStream::finish() {
  if (!file_) return false;
  const bool announced = announced_bytes_ != unknown_length;
  if (error_.empty() && seekable_ && data_bytes_ != announced_bytes_) {
    if (std::fseek(file_, 0, SEEK_SET) != 0) fail("cannot seek");
    if (error_.empty()) write_header(data_bytes_);
    if (error_.empty() && std::fseek(file_, 0, SEEK_END) != 0) fail("cannot seek");
  } else if (error_.empty() && announced && data_bytes_ < announced_bytes_) {
    const std::vector<std::uint8_t> silence(64 * 1024);
    for (std::uint64_t left = announced_bytes_ - data_bytes_; left > 0 && error_.empty();) {
      const size_t n = size_t(std::min<std::uint64_t>(left, silence.size()));
      if (std::fwrite(silence.data(), 1, n, file_) != n) fail("cannot write");
      left -= n;
    }
  }
  if (std::fflush(file_) != 0) fail("cannot write");
  return error_.empty();
}

}  // namespace tools
