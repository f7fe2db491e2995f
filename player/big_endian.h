// Big-endian numbers in the machine's memory and in blocks we made ourselves, as the 68000 stores
// them; callers know the bounds. Outside bytes are read through io/byte_reader.h instead.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace player {

inline std::uint16_t be16(std::span<const std::uint8_t> b, size_t at) { return std::uint16_t(b[at] << 8 | b[at + 1]); }
inline std::uint32_t be32(std::span<const std::uint8_t> b, size_t at) {
  return std::uint32_t(be16(b, at)) << 16 | be16(b, at + 2);
}
inline void put_be16(std::span<std::uint8_t> b, size_t at, std::uint16_t v) {
  b[at] = std::uint8_t(v >> 8);
  b[at + 1] = std::uint8_t(v);
}
inline void put_be32(std::span<std::uint8_t> b, size_t at, std::uint32_t v) {
  put_be16(b, at, std::uint16_t(v >> 16));
  put_be16(b, at + 2, std::uint16_t(v));
}

}  // namespace player
