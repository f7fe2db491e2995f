// What the Windows side of the tools shares: UTF-8 text (paths, arguments) to and from the
// system's UTF-16, and a system error code in the words the Linux tools use, so that a message
// reads the same on both systems.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tools {

// Nothing when `text` is no valid UTF-8 or holds a NUL (the system would read a shorter name).
std::optional<std::wstring> to_wide(std::string_view text);
// Unpaired surrogates (names Windows allows) become U+FFFD.
std::string to_utf8(std::wstring_view text);

// A GetLastError() code as text: strerror's words where one means the same ("No such file or
// directory", "Permission denied", ...), the system's own message otherwise.
std::string error_words(std::uint32_t code);

// What a name that to_wide() refuses is called in messages.
inline constexpr const char* bad_name_words = "Invalid argument";

}  // namespace tools
