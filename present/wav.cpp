#include "wav.h"

#include <algorithm>

#include "io/byte_reader.h"

namespace present {

using io::ByteReader;

io::Checked<SoundData> decode_wav(std::span<const std::uint8_t> bytes) {
  using R = io::Checked<SoundData>;
  ByteReader in(bytes, "wav: truncated format chunk");
  const char* const not_wave = "wav: not a RIFF WAVE block";
  if (!in.tag("RIFF")) return R::fail(not_wave);
  const std::uint32_t riff_size = in.u32le();
  if (!in.tag("WAVE")) return R::fail(not_wave);
  // The format chunk must come first; its block starts at offset 20.
  if (!in.tag("fmt ")) return R::fail("wav: format chunk is not the first chunk");
  const std::uint32_t fmt_size = in.u32le();
  if (!in.ok() || fmt_size < 16 || !in.need(fmt_size)) return R::fail("wav: truncated format chunk");

  const std::uint16_t format = in.u16le();
  const std::uint16_t channels = in.u16le();
  const std::uint32_t rate = in.u32le();
  in.skip(6);  // byte rate and block alignment follow from the rest
  const std::uint16_t bits = in.u16le();
  if (format != 1) return R::fail("wav: only PCM is supported");
  if (channels < 1 || channels > 2) return R::fail("wav: unsupported channel count");
  if (bits != 8 && bits != 16) return R::fail("wav: unsupported sample size");
  if (rate < 1000 || rate > 192000) return R::fail("wav: unsupported sample rate");

  // Chunks may not run past the RIFF size nor past the block we were given.
  const std::size_t riff_end = std::min<std::size_t>(bytes.size(), std::size_t{riff_size} + 8);
  ByteReader chunks(bytes.first(riff_end), "wav: no data chunk");
  chunks.seek(20 + std::size_t{fmt_size} + (fmt_size & 1));
  std::span<const std::uint8_t> data;
  while (true) {
    const bool is_data = chunks.tag("data");
    if (!is_data) chunks.skip(4);
    const std::uint32_t size = chunks.u32le();
    if (!chunks.ok() || !chunks.need(size, "wav: chunk past end")) return R::fail(chunks.error());
    if (is_data) {
      data = chunks.bytes(size);
      break;
    }
    chunks.skip(std::size_t{size} + (size & 1));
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
