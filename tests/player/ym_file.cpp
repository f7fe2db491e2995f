#include "ym_file.h"

#include "io/byte_reader.h"

namespace player_test {

namespace {

constexpr std::uint32_t interleaved_flag = 1;
constexpr std::size_t bytes_per_frame = 16;

// A zero-terminated string that must end within the block.
std::string read_string(io::ByteReader& in) {
  std::string s;
  for (;;) {
    if (!in.need(1, "ym: a text runs past the end")) return {};
    const std::uint8_t c = in.u8();
    if (c == 0) return s;
    s += char(c);
  }
}

}  // namespace

io::Checked<YmFile> read_ym_file(std::span<const std::uint8_t> bytes) {
  using Result = io::Checked<YmFile>;
  io::ByteReader in(bytes, "ym: the header runs past the end");
  YmFile ym;
  if (in.tag("YM5!")) {
    ym.version = 5;
  } else if (in.tag("YM6!")) {
    ym.version = 6;
  } else {
    return Result::fail("ym: not a YM5 or YM6 file");
  }
  if (!in.tag("LeOnArD!")) return Result::fail("ym: no LeOnArD! signature");
  const std::uint32_t count = in.u32be();
  const std::uint32_t attributes = in.u32be();
  ym.digidrums = in.u16be();
  ym.clock_hz = in.u32be();
  ym.frame_hz = in.u16be();
  ym.loop_frame = in.u32be();
  const std::uint16_t extra = in.u16be();
  if (!in.ok()) return Result::fail(in.error());
  ym.interleaved = attributes & interleaved_flag;
  in.skip(extra, "ym: the extra data runs past the end");
  for (std::uint32_t d = 0; d < ym.digidrums && in.ok(); ++d) {
    const std::uint32_t size = in.u32be();
    in.skip(size, "ym: a digidrum runs past the end");
  }
  if (!in.ok()) return Result::fail(in.error());
  ym.name = read_string(in);
  ym.author = read_string(in);
  ym.comment = read_string(in);
  if (!in.ok()) return Result::fail(in.error());
  if (count == 0) return Result::fail("ym: no frames");
  // Checked before the frames are allocated: a count can claim far more than the file holds.
  if (std::uint64_t(count) * bytes_per_frame > in.remaining()) return Result::fail("ym: the frames run past the end");
  if (ym.loop_frame >= count) return Result::fail("ym: the loop frame lies past the last");
  const std::span<const std::uint8_t> data = in.bytes(std::size_t(count) * bytes_per_frame);
  // What follows is "End!" or, in some YM5 files, nothing or a few padding bytes: not read.
  ym.frames.resize(count);
  for (std::size_t f = 0; f < count; ++f)
    for (std::size_t r = 0; r < bytes_per_frame; ++r)
      ym.frames[f][r] = ym.interleaved ? data[r * count + f] : data[f * bytes_per_frame + r];
  return Result::ok(std::move(ym));
}

}  // namespace player_test
