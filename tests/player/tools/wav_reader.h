// Reads back the 16-bit PCM WAV files the tools write, checking the header as a player would.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tools_test {

struct Wav {
  bool ok = false;
  std::uint32_t riff_size = 0;
  std::uint16_t format = 0;
  std::uint16_t channels = 0;
  std::uint32_t rate = 0;
  std::uint32_t byte_rate = 0;
  std::uint16_t block = 0;
  std::uint16_t bits = 0;
  std::uint32_t data_size = 0;
  size_t file_size = 0;
  std::vector<std::int16_t> samples;  // interleaved
};

inline std::uint32_t le(const std::string& b, size_t p, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | std::uint8_t(b[p + size_t(i)]);
  return v;
}

// Expects the plain 44-byte header the tools write.
inline Wav parse_wav(const std::string& b) {
  Wav w;
  w.file_size = b.size();
  if (b.size() < 44 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 8, "WAVEfmt ") != 0 ||
      b.compare(36, 4, "data") != 0)
    return w;
  w.riff_size = le(b, 4, 4);
  w.format = std::uint16_t(le(b, 20, 2));
  w.channels = std::uint16_t(le(b, 22, 2));
  w.rate = le(b, 24, 4);
  w.byte_rate = le(b, 28, 4);
  w.block = std::uint16_t(le(b, 32, 2));
  w.bits = std::uint16_t(le(b, 34, 2));
  w.data_size = le(b, 40, 4);
  if (size_t(w.data_size) + 44 != b.size()) return w;
  w.samples.resize(w.data_size / 2);
  for (size_t i = 0; i < w.samples.size(); ++i) w.samples[i] = std::int16_t(le(b, 44 + 2 * i, 2));
  w.ok = true;
  return w;
}

}  // namespace tools_test
