// Our ICE! packer: writes the byte-stream format with the "ICE!" id that the player unpacks.
// Greedy matching over hash chains; the same input always gives the same bytes.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "io/checked.h"

namespace player {

struct IcePackOptions {
  // Bitplane-filter the last `picture_bytes` bytes (a multiple of 8, at most the input size;
  // 0 = no picture trailer). 32000 writes the short trailer, any other size the long one.
  std::uint32_t picture_bytes = 0;
};

// Fails when a stretch without any repeat is longer than the format's longest literal run.
io::Checked<std::vector<std::uint8_t>> ice_pack(std::span<const std::uint8_t> data, IcePackOptions options = {});

}  // namespace player
