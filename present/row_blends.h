// The compositor's two per-pixel row blends, chosen once for the processor the program runs on:
// the same integer arithmetic, so every choice gives the same pixels, only at another width.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>

namespace present {

// Pixels whose alpha is 0 leave the target as it is; the others replace it.
using KeyedRow = void (*)(const std::uint32_t* in, std::uint32_t* out, std::size_t n);
// The same, but the drawn pixels' colour channels become (in*a + out*(255-a) + 127) / 255; the
// target keeps its own alpha byte.
using AlphaRow = void (*)(const std::uint32_t* in, std::uint32_t* out, std::size_t n, std::uint8_t alpha);

struct RowBlends {
  KeyedRow keyed;
  AlphaRow alpha;
};

// For any processor of the build's kind.
RowBlends plain_row_blends();
// Sixteen channels at a time where the build has them and the processor runs them (AVX2).
std::optional<RowBlends> wide_row_blends();
// The widest this processor runs, chosen at the first call.
const RowBlends& row_blends();

}  // namespace present
