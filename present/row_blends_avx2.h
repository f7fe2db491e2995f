// The row blends compiled for AVX2 (row_blends_avx2.cpp); called only where the processor has it.
#pragma once
#include <cstddef>
#include <cstdint>

namespace present {

void avx2_keyed_row(const std::uint32_t* in, std::uint32_t* out, std::size_t n);
void avx2_alpha_row(const std::uint32_t* in, std::uint32_t* out, std::size_t n, std::uint8_t alpha);

}  // namespace present
