#include "wav.h"

#include <algorithm>

#include "byte_reader.h"

namespace present {

Decoded<SoundData> decode_wav(std::span<const std::uint8_t> bytes) {
  using R = Decoded<SoundData>;
  const ByteReader in(bytes);
  if (!in.tag_is(0, "RIFF") || !in.tag_is(8, "WAVE")) return R::fail("wav: not a RIFF WAVE block");
  // The format chunk must come first; its block starts at offset 20.
  if (!in.tag_is(12, "fmt ")) return R::fail("wav: format chunk is not the first chunk");
  const auto riff_size = in.u32(4);
  const auto fmt_size = in.u32(16);
  if (!riff_size || !fmt_size || *fmt_size < 16 || !in.has(20, *fmt_size))
    return R::fail("wav: truncated format chunk");
  // Chunks may not run past the RIFF size nor past the block we were given.
  const std::size_t riff_end = std::min<std::size_t>(in.size(), std::size_t{*riff_size} + 8);

  const std::uint16_t format = *in.u16(20);
  const std::uint16_t channels = *in.u16(22);
  const std::uint32_t rate = *in.u32(24);
  const std::uint16_t bits = *in.u16(34);
  if (format != 1) return R::fail("wav: only PCM is supported");
  if (channels < 1 || channels > 2) return R::fail("wav: unsupported channel count");
  if (bits != 8 && bits != 16) return R::fail("wav: unsupported sample size");
  if (rate < 1000 || rate > 192000) return R::fail("wav: unsupported sample rate");

  std::size_t at = 20 + std::size_t{*fmt_size} + (*fmt_size & 1);
  std::span<const std::uint8_t> data;
  while (true) {
    if (at + 8 > riff_end) return R::fail("wav: no data chunk");
    const std::uint32_t size = *in.u32(at + 4);
    if (size > riff_end - (at + 8)) return R::fail("wav: chunk past end");
    if (in.tag_is(at, "data")) {
      data = in.slice(at + 8, size);
      break;
    }
    at += 8 + std::size_t{size} + (size & 1);
  }

  const std::size_t frame_bytes = std::size_t{channels} * (bits / 8);
  const std::size_t frames = data.size() / frame_bytes;
  SoundData sound;
  sound.sample_rate = rate;
  sound.samples.resize(frames);
  for (std::size_t f = 0; f < frames; ++f) {
    std::int32_t sum = 0;
    for (std::size_t c = 0; c < channels; ++c) {
      const std::size_t p = f * frame_bytes + c * (bits / 8);
      sum += bits == 8 ? (static_cast<std::int32_t>(data[p]) - 128) * 256
                       : static_cast<std::int16_t>(data[p] | (data[p + 1] << 8));
    }
    sound.samples[f] = static_cast<std::int16_t>(sum / channels);
  }
  return R::ok(std::move(sound));
}

}  // namespace present
