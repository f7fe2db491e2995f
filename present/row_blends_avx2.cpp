// The row blends for AVX2: this file alone is compiled with -mavx2.
#include "row_blends_avx2.h"

#include "row_blends_body.h"

namespace present {

using Wide = RowBlendBody<RowWidth::wide>;

void avx2_keyed_row(const std::uint32_t* in, std::uint32_t* out, std::size_t n) { Wide::keyed(in, out, n); }

void avx2_alpha_row(const std::uint32_t* in, std::uint32_t* out, std::size_t n, std::uint8_t alpha) {
  Wide::alpha(in, out, n, alpha);
}

}  // namespace present
