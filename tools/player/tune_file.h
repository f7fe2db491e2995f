// Reads a tune file whole, with a size cap, and says in one line why it could not.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// Larger than any tune the machine can hold, packed or not; a bigger file is refused unread.
inline constexpr size_t max_tune_file = 8u << 20;

struct TuneFile {
  std::vector<std::uint8_t> bytes;
  std::string error;  // empty when read; else why not ("is a directory", ...)
  bool too_large = false;
};

// "-" reads standard input to its end.
TuneFile read_tune_file(const std::string& path);

}  // namespace tools
