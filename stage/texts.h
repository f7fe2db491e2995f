// The program's text operations: single-byte texts whose characters are counted from 1. Every
// operation accepts any position and length and stays inside the text it is given.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace stage {

// At most `length` characters from character `start` on; a start of 1 or less begins at the
// first character, a start past the end (or a length of 0 or less) gives an empty text.
inline std::string sub_text(std::string_view text, std::int32_t start, std::int32_t length) {
  const std::size_t from = start <= 1 ? 0 : static_cast<std::size_t>(start) - 1;
  if (from >= text.size() || length <= 0) return {};
  return std::string(text.substr(from, static_cast<std::size_t>(length)));
}

// Only the letters a..z change; every other code, above 127 too, stays as it is.
inline std::string upper_case(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

inline std::string spaces(std::int32_t count) {
  return count <= 0 ? std::string() : std::string(static_cast<std::size_t>(count), ' ');
}

inline std::int32_t text_length(std::string_view text) { return static_cast<std::int32_t>(text.size()); }

// The code of the first character (0..255), 0 for an empty text.
inline std::int32_t first_char_code(std::string_view text) {
  return text.empty() ? 0 : static_cast<unsigned char>(text.front());
}

}  // namespace stage
