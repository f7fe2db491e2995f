#include <windows.h>

#include <algorithm>
#include <optional>
#include <span>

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
  // Pipes and devices have no size to trust: read up to one byte past the cap.
  std::vector<std::uint8_t>& b = file.bytes;
  b.resize(max_tune_file + 1);
  size_t got = 0;
  while (got < b.size()) {
    const std::span<std::uint8_t> rest = std::span(b).subspan(got);
    const DWORD want = DWORD(std::min<size_t>(rest.size(), largest_read));
    DWORD n = 0;
    if (!ReadFile(d.h, rest.data(), want, &n, nullptr)) {
      const DWORD e = GetLastError();
      if (e == ERROR_BROKEN_PIPE || e == ERROR_HANDLE_EOF) break;  // the writer closed its end: all is here
      file.error = error_words(e);
      b.clear();
      return file;
    }
    if (n == 0) break;
    if (n > want) {  // never, by ReadFile's contract; the count is not trusted past the buffer
      file.error = "Input/output error";
      b.clear();
      return file;
    }
    got += n;
  }
  if (got > max_tune_file) {
    file.error = "larger than any tune (8 MiB)";
    file.too_large = true;
    b.clear();
    return file;
  }
  b.resize(got);
  b.shrink_to_fit();
  return file;
}

}  // namespace tools
