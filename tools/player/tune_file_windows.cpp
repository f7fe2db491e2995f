#include <windows.h>

#include <algorithm>
#include <optional>
#include <span>

#include "capped_read.h"
#include "tune_file.h"
#include "windows_text.h"

namespace tools {

namespace {

// Closes the handle on every path out; standard input's belongs to the process and stays open.
struct Handle {
  HANDLE h;
  bool owned = true;
  ~Handle() {
    if (owned && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  bool valid() const { return h != INVALID_HANDLE_VALUE && h != nullptr; }
};

// One read at most this long: ReadFile counts in 32 bits.
constexpr DWORD largest_read = 1u << 20;

}  // namespace

TuneFile read_tune_file(const std::string& path) {
  TuneFile file;
  const std::optional<std::wstring> wide = path == "-" ? std::wstring() : to_wide(path);
  if (!wide) {
    file.error = bad_name_words;
    return file;
  }
  // Backup semantics open a folder too, so that it can be told apart from a file we may not read.
  const Handle d =
      path == "-"
          ? Handle{GetStdHandle(STD_INPUT_HANDLE), false}
          : Handle{CreateFileW(wide->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
  if (!d.valid()) {
    file.error = d.h == nullptr ? "Bad file descriptor" : error_words(GetLastError());
    return file;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(d.h) == FILE_TYPE_DISK && GetFileInformationByHandle(d.h, &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    file.error = "is a directory";
    return file;
  }
  read_capped(file, [&](std::span<std::uint8_t> rest) -> std::optional<size_t> {
    const DWORD want = DWORD(std::min<size_t>(rest.size(), largest_read));
    DWORD n = 0;
    if (ReadFile(d.h, rest.data(), want, &n, nullptr)) return size_t(n);
    const DWORD e = GetLastError();
    if (e == ERROR_BROKEN_PIPE || e == ERROR_HANDLE_EOF) return 0;  // the writer closed its end: all is here
    file.error = error_words(e);
    return std::nullopt;
  });
  return file;
}

}  // namespace tools
