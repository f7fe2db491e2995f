// Processors other than x86-64: the plain row blends are the only ones built.
#include "row_blends.h"

namespace present {

std::optional<RowBlends> wide_row_blends() { return std::nullopt; }

}  // namespace present
