#include "wav_file.h"
#include "little_endian.h"

namespace {

void put_tag(std::vector<std::uint8_t>& out, const char (&tag)[5]) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

}  // namespace

std::vector<std::uint8_t> encode_wav(std::span<const std::uint8_t> samples) {
  const auto data_size = static_cast<std::uint32_t>(samples.size());
  std::vector<std::uint8_t> out;
  put_tag(out, "RIFF");
  put32(out, 4 + (8 + 16) + (8 + data_size));  // no pad byte even for an odd data size
  put_tag(out, "WAVE");
  put_tag(out, "fmt ");
  put32(out, 16);
  put16(out, 1);  // PCM
  put16(out, 1);  // mono
  put32(out, sample_rate);
  put32(out, sample_rate);  // bytes per second at one byte a sample
  put16(out, 1);            // block alignment
  put16(out, 8);            // bits per sample, unsigned
  put_tag(out, "data");
  put32(out, data_size);
  out.insert(out.end(), samples.begin(), samples.end());
  return out;
}
