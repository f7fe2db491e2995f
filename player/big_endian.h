// Big-endian numbers in byte blocks, as the 68000 stores them. Callers check the bounds first.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace player {

inline uint16_t be16(std::span<const uint8_t> b, size_t at) { return uint16_t(b[at] << 8 | b[at + 1]); }
inline uint32_t be32(std::span<const uint8_t> b, size_t at) { return uint32_t(be16(b, at)) << 16 | be16(b, at + 2); }
inline void put_be16(std::span<uint8_t> b, size_t at, uint16_t v) {
  b[at] = uint8_t(v >> 8);
  b[at + 1] = uint8_t(v);
}
inline void put_be32(std::span<uint8_t> b, size_t at, uint32_t v) {
  put_be16(b, at, uint16_t(v >> 16));
  put_be16(b, at + 2, uint16_t(v));
}

}  // namespace player
