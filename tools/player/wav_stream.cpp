#include "wav_stream.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

namespace tools {

namespace {

constexpr std::uint32_t header_bytes = 44;
// RIFF sizes are 32-bit and count the header too.
constexpr std::uint64_t max_data_bytes = 0xFFFFFFFFull - header_bytes;

void put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
  put16(p, v & 0xFFFF);
  put16(p + 2, v >> 16);
}

}  // namespace

WavStream::WavStream(const std::string& path, std::uint32_t rate, int channels)
    : file_(std::fopen(path.c_str(), "wb")), rate_(rate), channels_(channels) {
  if (!file_) {
    fail("cannot create");
    return;
  }
  write_header();
}

void WavStream::fail(const char* what) {
  if (error_.empty()) error_ = std::string(what) + ": " + std::strerror(errno);
}

void WavStream::write_header() {
  std::array<std::uint8_t, header_bytes> h{};
  const std::uint32_t data = std::uint32_t(data_bytes_);
  const std::uint32_t block = 2 * std::uint32_t(channels_);
  std::memcpy(&h[0], "RIFF", 4);
  put32(&h[4], 36 + data);
  std::memcpy(&h[8], "WAVE", 4);
  std::memcpy(&h[12], "fmt ", 4);
  put32(&h[16], 16);
  put16(&h[20], 1);  // PCM
  put16(&h[22], std::uint32_t(channels_));
  put32(&h[24], rate_);
  put32(&h[28], rate_ * block);
  put16(&h[32], block);
  put16(&h[34], 16);
  std::memcpy(&h[36], "data", 4);
  put32(&h[40], data);
  if (std::fwrite(h.data(), 1, h.size(), file_.get()) != h.size()) fail("cannot write");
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
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size()) {
    fail("cannot write");
    return;
  }
  data_bytes_ += bytes.size();
}

bool WavStream::finish() {
  if (!file_) return false;
  if (error_.empty()) {
    if (std::fseek(file_.get(), 0, SEEK_SET) != 0) fail("cannot seek");
  }
  if (error_.empty()) write_header();
  if (error_.empty() && std::fflush(file_.get()) != 0) fail("cannot write");
  std::FILE* f = file_.release();
  if (std::fclose(f) != 0) fail("cannot close");
  return error_.empty();
}

}  // namespace tools
