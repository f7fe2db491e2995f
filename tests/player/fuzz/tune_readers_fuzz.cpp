// libFuzzer entry for the tune readers: the ICE! unpacker, the SNDH header reader and the tests'
// YM dump reader. Every block
// must either give a consistent result or be refused; never read outside the block. Whatever the
// block, our packer must give it back unchanged through the unpacker.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "player/ice.h"
#include "player/sndh.h"
#include "tests/player/ym_file.h"
#include "tools/player/ice_pack.h"

namespace {

void check_header(std::span<const std::uint8_t> bytes) {
  auto header = player::read_sndh_header(bytes);
  if (!header) return;
  const player::SndhInfo& i = *header.value;
  if (i.header_end > bytes.size() || i.subsong_count < 1 || i.default_subsong < 1 ||
      i.default_subsong > i.subsong_count || i.seconds.size() > std::size_t(i.subsong_count) ||
      i.frames.size() > std::size_t(i.subsong_count) || i.replay_hz < 1)
    std::abort();
}

// A YM dump read is whole: as many frames as its header says, each read from inside the block.
void check_ym(std::span<const std::uint8_t> bytes) {
  auto ym = player_test::read_ym_file(bytes);
  if (!ym) return;
  const player_test::YmFile& f = *ym.value;
  if (f.frames.empty() || f.frames.size() * 16 > bytes.size() || f.loop_frame >= f.frames.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  check_header(bytes);
  check_ym(bytes);
  if (auto unpacked = player::ice_unpack(bytes, 1u << 20)) {
    // A block with a header gives exactly the size its header says.
    const bool headed = size >= 12 && (std::memcmp(data, "ICE!", 4) == 0 || std::memcmp(data, "Ice!", 4) == 0);
    const std::uint32_t want =
        headed ? std::uint32_t(data[8]) << 24 | std::uint32_t(data[9]) << 16 | std::uint32_t(data[10]) << 8 | data[11]
               : 0;
    if (headed && unpacked.value->size() != want) std::abort();
    check_header(*unpacked.value);
  }
  // Round trips on the shorter inputs only: packing is slow enough to starve the readers.
  if (size > 8192) return 0;
  if (auto packed = player::ice_pack(bytes)) {
    auto back = player::ice_unpack(*packed.value);
    if (!back || back.value->size() != size || !std::equal(back.value->begin(), back.value->end(), data)) std::abort();
  }
  return 0;
}
