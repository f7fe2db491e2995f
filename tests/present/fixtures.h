// Small pictures and sounds built in code, so every case shows its own bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

inline void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A bottom-up BMP. `pixels` holds palette indices (bits <= 8) or 0xRRGGBB values, top row first.
// `info_size` picks the information header's form (40, 108 or 124 bytes; the later ones zero-filled).
inline std::vector<std::uint8_t> bmp(std::int32_t width, std::int32_t height, std::uint16_t bits,
                                     const std::vector<std::uint32_t>& pixels,
                                     const std::vector<std::uint32_t>& palette = {}, std::uint32_t info_size = 40) {
  const std::size_t stride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
  const std::size_t palette_at = 14 + info_size;
  const std::size_t header = palette_at + palette.size() * 4;
  std::vector<std::uint8_t> b(header + stride * static_cast<std::size_t>(height), 0);
  b[0] = 'B';
  b[1] = 'M';
  put32(b, 2, static_cast<std::uint32_t>(b.size()));
  put32(b, 10, static_cast<std::uint32_t>(header));
  put32(b, 14, info_size);
  put32(b, 18, static_cast<std::uint32_t>(width));
  put32(b, 22, static_cast<std::uint32_t>(height));
  put16(b, 26, 1);
  put16(b, 28, bits);
  put32(b, 46, static_cast<std::uint32_t>(palette.size()));
  for (std::size_t i = 0; i < palette.size(); ++i) {
    b[palette_at + i * 4] = static_cast<std::uint8_t>(palette[i]);
    b[palette_at + i * 4 + 1] = static_cast<std::uint8_t>(palette[i] >> 8);
    b[palette_at + i * 4 + 2] = static_cast<std::uint8_t>(palette[i] >> 16);
  }
  for (std::int32_t y = 0; y < height; ++y) {
    const std::size_t row = header + stride * static_cast<std::size_t>(height - 1 - y);
    for (std::int32_t x = 0; x < width; ++x) {
      const std::uint32_t v = pixels[static_cast<std::size_t>(y * width + x)];
      if (bits <= 8) {
        const std::size_t bit = static_cast<std::size_t>(x) * bits;
        b[row + bit / 8] |= static_cast<std::uint8_t>(v << (8 - bits - bit % 8));
      } else {
        const std::size_t at = row + static_cast<std::size_t>(x) * (bits / 8);
        b[at] = static_cast<std::uint8_t>(v);
        b[at + 1] = static_cast<std::uint8_t>(v >> 8);
        b[at + 2] = static_cast<std::uint8_t>(v >> 16);
      }
    }
  }
  return b;
}

// A solid w x h 24-bit picture of one 0xRRGGBB colour.
inline std::vector<std::uint8_t> solid_bmp(std::int32_t w, std::int32_t h, std::uint32_t rgb) {
  return bmp(w, h, 24, std::vector<std::uint32_t>(static_cast<std::size_t>(w * h), rgb));
}

// A PCM WAV whose data chunk holds `samples` as they are (8-bit unsigned mono unless `channels` and
// `bits` say otherwise); `extra_chunk` goes between "fmt " and "data" when not empty.
inline std::vector<std::uint8_t> wav(const std::vector<std::uint8_t>& samples, std::uint32_t rate = 44100,
                                     const std::string& extra_chunk = {}, std::uint16_t channels = 1,
                                     std::uint16_t bits = 8) {
  // Sized once: GCC 12 at -O3 misreads a vector grown by resize here as copied out of bounds.
  const std::size_t extra_size = extra_chunk.empty() ? 0 : 8 + extra_chunk.size() + (extra_chunk.size() & 1);
  std::vector<std::uint8_t> b(12 + 24 + extra_size + 8 + samples.size(), 0);
  auto tag = [&](std::size_t at, const char* t) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(t[i]);
  };
  tag(0, "RIFF");
  tag(8, "WAVE");
  tag(12, "fmt ");
  put32(b, 16, 16);
  put16(b, 20, 1);
  const std::uint32_t frame_bytes = channels * bits / 8u;
  put16(b, 22, channels);
  put32(b, 24, rate);
  put32(b, 28, rate * frame_bytes);
  put16(b, 32, frame_bytes);
  put16(b, 34, bits);
  if (!extra_chunk.empty()) {
    tag(36, "LIST");
    put32(b, 40, static_cast<std::uint32_t>(extra_chunk.size()));
    for (std::size_t i = 0; i < extra_chunk.size(); ++i) b[44 + i] = static_cast<std::uint8_t>(extra_chunk[i]);
  }
  const std::size_t at = 36 + extra_size;
  tag(at, "data");
  put32(b, at + 4, static_cast<std::uint32_t>(samples.size()));
  for (std::size_t i = 0; i < samples.size(); ++i) b[at + 8 + i] = samples[i];
  put32(b, 4, static_cast<std::uint32_t>(b.size() - 8));
  return b;
}

}  // namespace fixtures
