// Unpacker for ICE!-packed blocks: the byte-stream format of the 2.x packers ("ICE!" and
// "Ice!" ids, with the clone ids), the 32-bit word stream of 2.0-2.1x (tried when an "Ice!"
// block fails as bytes) and the 1.x blocks that carry their id at the end. Every read and
// every write is checked against its buffer; a malformed block is refused with a reason.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "io/checked.h"

namespace player {

// Largest unpacked size accepted: twice an ST's whole memory, so no tune is ever refused.
inline constexpr std::uint32_t ice_max_unpacked = 8u << 20;

// True when the block carries a packer id, at its start or (1.x) at its end.
bool is_ice(std::span<const std::uint8_t> bytes);

// Bytes after the header's packed size are ignored (loaders pad files).
io::Checked<std::vector<std::uint8_t>> ice_unpack(std::span<const std::uint8_t> bytes,
                                                  std::uint32_t max_unpacked = ice_max_unpacked);

// The bitplane filter of picture blocks (the unpacker applies it; the packer its inverse).
// `region` is a whole number of 8-byte groups of four big-endian words.
void ice_picture_filter(std::span<std::uint8_t> region);
void ice_picture_unfilter(std::span<std::uint8_t> region);

}  // namespace player
