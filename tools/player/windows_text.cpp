/*
 * Converts text between UTF-8 and UTF-16 and turns system error codes into one-line messages. Both
 * conversions call the system twice, first without a buffer to learn the length, then to fill a
 * string of that size. error_words() tries a fixed table first, and passes the system's own
 * message through to_utf8().
 */
#include "windows_text.h"

#include <windows.h>

#include <array>
#include <climits>
#include <utility>

namespace tools {

std::optional<std::wstring> to_wide(std::string_view text) {
  // MultiByteToWideChar fails on a length of 0, so without this an empty text would count as
  // invalid.
  if (text.empty()) return std::wstring();
  // The system takes lengths as int, so the cast below needs this limit.
  if (text.size() > size_t(INT_MAX) || text.find('\0') != std::string_view::npos) return std::nullopt;
  const int size = int(text.size());
  const int needed = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (needed <= 0) return std::nullopt;
  std::wstring wide(size_t(needed), L'\0');
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), needed) != needed)
    return std::nullopt;
  return wide;
}

std::string to_utf8(std::wstring_view text) {
  // An empty result means either empty input or a failure; the caller cannot tell which.
  if (text.empty() || text.size() > size_t(INT_MAX)) return {};
  const int size = int(text.size());
  const int needed = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return {};
  std::string utf8(size_t(needed), '\0');
  if (WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), needed, nullptr, nullptr) != needed) return {};
  return utf8;
}

std::string error_words(std::uint32_t code) {
  // The codes file calls meet, in the words the same failure has on Linux.
  static constexpr std::array<std::pair<DWORD, const char*>, 16> same_as_linux = {{
      {ERROR_FILE_NOT_FOUND, "No such file or directory"},
      {ERROR_PATH_NOT_FOUND, "No such file or directory"},
      {ERROR_INVALID_DRIVE, "No such file or directory"},
      {ERROR_BAD_NETPATH, "No such file or directory"},
      {ERROR_BAD_NET_NAME, "No such file or directory"},
      {ERROR_ACCESS_DENIED, "Permission denied"},
      {ERROR_WRITE_PROTECT, "Read-only file system"},
      {ERROR_DISK_FULL, "No space left on device"},
      {ERROR_HANDLE_DISK_FULL, "No space left on device"},
      {ERROR_FILENAME_EXCED_RANGE, "File name too long"},
      {ERROR_FILE_EXISTS, "File exists"},
      {ERROR_ALREADY_EXISTS, "File exists"},
      {ERROR_NOT_ENOUGH_MEMORY, "Cannot allocate memory"},
      {ERROR_OUTOFMEMORY, "Cannot allocate memory"},
      {ERROR_BROKEN_PIPE, "Broken pipe"},
      {ERROR_NO_DATA, "Broken pipe"},
  }};
  for (const auto& [known, words] : same_as_linux)
    if (known == code) return words;
  wchar_t* message = nullptr;
  // With ALLOCATE_BUFFER the system stores a pointer to its own buffer in `message`, hence the
  // cast and the LocalFree() below. IGNORE_INSERTS leaves placeholders such as %1 alone, as no
  // arguments are passed.
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  // Copied before the buffer is freed; a failed lookup leaves the text empty, which selects the
  // numeric fallback at the end.
  std::wstring text = length > 0 && message != nullptr ? std::wstring(message, length) : std::wstring();
  if (message != nullptr) LocalFree(message);
  // One line, as every message of the tools is: no full stop, no line break.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.'))
    text.pop_back();
  // Breaks inside the message remain after the trimming; a CR LF pair becomes two spaces.
  for (wchar_t& c : text)
    if (c == L'\r' || c == L'\n') c = L' ';
  return text.empty() ? "system error " + std::to_string(code) : to_utf8(text);
}

}  // namespace tools
