// What the tune file readers of both systems share: reading to the end with the size cap.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "tune_file.h"

namespace tools {

// Fills file.bytes through `read_some` (reads into the span it is given; the count read, 0 at the
// end, or nothing when it failed, having set file.error). Pipes and devices have no size to trust:
// it reads up to one byte past the cap, and a file that reaches it is refused.
template <typename ReadSome>
void read_capped(TuneFile& file, ReadSome read_some) {
  std::vector<std::uint8_t>& b = file.bytes;
  b.resize(max_tune_file + 1);
  std::size_t got = 0;
  while (got < b.size()) {
    const std::span<std::uint8_t> rest = std::span(b).subspan(got);
    const std::optional<std::size_t> n = read_some(rest);
    if (!n || *n > rest.size()) {  // a count past the buffer is not trusted
      if (file.error.empty()) file.error = "Input/output error";
      b.clear();
      return;
    }
    if (*n == 0) break;
    got += *n;
  }
  if (got > max_tune_file) {
    file.error = "larger than any tune (8 MiB)";
    file.too_large = true;
    b.clear();
    return;
  }
  b.resize(got);
  b.shrink_to_fit();
}

}  // namespace tools
