// The wide row blends' choice on x86-64. Compiled for the plain processor: nothing here may run
// an AVX2 instruction before the processor has said it has them.
#include "row_blends.h"
#include "row_blends_avx2.h"

namespace present {

std::optional<RowBlends> wide_row_blends() {
  // Asks the processor, and the system whether it saves the wide registers.
  if (!__builtin_cpu_supports("avx2")) return std::nullopt;
  return RowBlends{&avx2_keyed_row, &avx2_alpha_row};
}

}  // namespace present
