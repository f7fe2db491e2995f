#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <random>

#include "output_file.h"
#include "windows_text.h"

// The temporary is created marked for deletion: the system removes it when its last handle
// closes, so a process that ends in any way, killed included, leaves none. commit() takes the
// mark away just before it closes the file and puts it in OUT's place. A console's Ctrl-C or
// closed window, which end the process from a thread of their own, find the temporary either
// still marked or, in that last step, closed: then they remove it themselves.

namespace tools {

namespace {

// The temporary that a console event must remove once it is closed, guarded by a lock that the
// writing thread holds while it takes the mark away, closes and renames.
SRWLOCK pending_lock = SRWLOCK_INIT;
std::wstring pending_temp;  // empty when none
bool pending_closed = false;

BOOL WINAPI remove_temp_and_end(DWORD) {
  // Held to the end: the writing thread must not start a rename the process will not finish.
  AcquireSRWLockExclusive(&pending_lock);
  if (!pending_temp.empty() && pending_closed) DeleteFileW(pending_temp.c_str());
  return FALSE;  // the system's own handler then ends the process, as for any console program
}

void install_handler_once() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  SetConsoleCtrlHandler(remove_temp_and_end, TRUE);
}

class PendingHeld {
 public:
  PendingHeld() { AcquireSRWLockExclusive(&pending_lock); }
  ~PendingHeld() { ReleaseSRWLockExclusive(&pending_lock); }
  PendingHeld(const PendingHeld&) = delete;
  PendingHeld& operator=(const PendingHeld&) = delete;
};

// Closes a stream of the temporary; false when its last bytes could not be written.
bool close_watched(std::FILE* f) {
  const PendingHeld held;
  pending_closed = true;
  return std::fclose(f) == 0;
}

bool mark_for_deletion(HANDLE h, bool deleted) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = deleted ? TRUE : FALSE;
  return SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// A handle only for asking what a path names.
struct Probe {
  HANDLE h;
  DWORD error;
  ~Probe() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

Probe probe(const std::wstring& path) {
  const HANDLE h =
      CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  return Probe{h, h == INVALID_HANDLE_VALUE ? GetLastError() : 0};
}

bool same_file(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION x{}, y{};
  return GetFileType(a) == FILE_TYPE_DISK && GetFileType(b) == FILE_TYPE_DISK && GetFileInformationByHandle(a, &x) &&
         GetFileInformationByHandle(b, &y) && x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
         x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}

// Where a link leads, without the "\\?\" the system puts before it when that is not needed.
std::optional<std::wstring> final_path(HANDLE h) {
  std::wstring path(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD n = GetFinalPathNameByHandleW(h, path.data(), DWORD(path.size()), FILE_NAME_NORMALIZED);
    if (n == 0) return std::nullopt;
    if (n < path.size()) {
      path.resize(n);
      if (path.starts_with(L"\\\\?\\") && path.size() < MAX_PATH + 4 && !path.starts_with(L"\\\\?\\UNC\\"))
        path.erase(0, 4);
      return path;
    }
    path.resize(n);  // n counts the terminating NUL when the buffer was short
  }
  return std::nullopt;
}

// A stream over a handle; the stream owns it then, and closes it.
std::FILE* stream_of(HANDLE h) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    return nullptr;
  }
  std::FILE* f = _fdopen(fd, "wb");
  if (f == nullptr) _close(fd);
  return f;
}

std::wstring random_suffix() {
  static std::mt19937 pick{std::random_device{}() ^ GetCurrentProcessId() ^ GetTickCount()};
  constexpr wchar_t letters[] = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::wstring s(6, L'\0');
  for (wchar_t& c : s) c = letters[pick() % (sizeof letters / sizeof letters[0] - 1)];
  return s;
}

}  // namespace

bool names_stdout(const std::string& path) {
  if (path == "-") return true;
  const std::optional<std::wstring> wide = to_wide(path);
  if (!wide) return false;
  const Probe named = probe(*wide);
  return named.h != INVALID_HANDLE_VALUE && same_file(GetStdHandle(STD_OUTPUT_HANDLE), named.h);
}

OutputFile::OutputFile(const std::string& path) : final_path_(path) {
  if (names_stdout(path)) {
    // A copy of the descriptor, so closing the stream leaves standard output open.
    const int fd = _dup(_fileno(stdout));
    if (fd < 0 || _setmode(fd, _O_BINARY) < 0 || (file_.reset(_fdopen(fd, "wb")), !file_)) {
      if (fd >= 0) _close(fd);
      fail("cannot write to standard output");
    }
    to_stdout_ = true;
    return;
  }
  std::optional<std::wstring> final_wide = to_wide(path);
  if (!final_wide) {
    error_ = std::string("cannot create: ") + bad_name_words;
    return;
  }
  {
    const Probe named = probe(*final_wide);
    if (named.h == INVALID_HANDLE_VALUE) {
      if (named.error != ERROR_FILE_NOT_FOUND && named.error != ERROR_PATH_NOT_FOUND) {
        error_ = "cannot create: " + error_words(named.error);
        return;
      }
    } else if (GetFileType(named.h) != FILE_TYPE_DISK) {
      // A device (NUL, a console) or a named pipe: written in place.
      const HANDLE h = CreateFileW(final_wide->c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
      if (h == INVALID_HANDLE_VALUE) {
        error_ = "cannot open: " + error_words(GetLastError());
        return;
      }
      file_.reset(stream_of(h));
      if (!file_) fail("cannot open");
      return;
    } else {
      BY_HANDLE_FILE_INFORMATION info{};
      if (!GetFileInformationByHandle(named.h, &info)) {
        error_ = "cannot open: " + error_words(GetLastError());
        return;
      }
      if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error_ = "is a directory";
        return;
      }
      // Renaming could replace a file we may not write; refuse as opening it would.
      if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        error_ = "cannot create: " + error_words(ERROR_ACCESS_DENIED);
        return;
      }
      // A link to a file replaces the file it leads to, not the link. (The probe followed the
      // link: only the name's own attributes tell.)
      const DWORD own = GetFileAttributesW(final_wide->c_str());
      if (own != INVALID_FILE_ATTRIBUTES && (own & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        if (std::optional<std::wstring> real = final_path(named.h)) {
          final_wide = std::move(real);
          final_path_ = to_utf8(*final_wide);
        }
      }
    }
  }
  const size_t slash = final_wide->find_last_of(L"/\\:");
  const std::wstring dir = slash == std::wstring::npos ? L"" : final_wide->substr(0, slash + 1);
  // Short enough to stay within a file name's limit whatever OUT is called; a UTF-16 pair is
  // never cut in half.
  std::wstring base = slash == std::wstring::npos ? *final_wide : final_wide->substr(slash + 1);
  if (base.size() > 200) base.resize(IS_HIGH_SURROGATE(base[199]) ? 199 : 200);
  install_handler_once();
  HANDLE h = INVALID_HANDLE_VALUE;
  std::wstring temp;
  for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
    temp = dir + L"." + base + L"." + random_suffix();
    h = CreateFileW(temp.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                    nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (h == INVALID_HANDLE_VALUE) {
    error_ = "cannot create: " + error_words(GetLastError());
    return;
  }
  {
    const PendingHeld held;
    pending_temp = temp;
    pending_closed = false;
  }
  temp_path_ = to_utf8(temp);
  // Without the mark (a file system that lacks it) a kill leaves the temporary; an ending by
  // error, by return or by Ctrl-C still removes it.
  mark_for_deletion(h, true);
  file_.reset(stream_of(h));
  if (!file_) {
    fail("cannot create");
    discard();
    return;
  }
  seekable_ = true;
}

OutputFile::~OutputFile() {
  if (file_) close_watched(file_.release());
  discard();
}

int OutputFile::descriptor() const { return file_ ? _fileno(file_.get()) : -1; }

void OutputFile::fail(const char* what) {
  if (error_.empty()) error_ = std::string(what) + ": " + std::strerror(errno);
}

void OutputFile::discard() {
  if (temp_path_.empty()) return;
  const PendingHeld held;
  if (!pending_temp.empty()) DeleteFileW(pending_temp.c_str());  // gone already when it was marked
  pending_temp.clear();
  temp_path_.clear();
}

bool OutputFile::commit() {
  if (!file_) {
    discard();
    return false;
  }
  if (std::fflush(file_.get()) != 0) fail("cannot write");
  const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file_.get())));
  // On disk before it takes OUT's name, so a crash of the machine cannot leave an empty OUT.
  if (error_.empty() && !temp_path_.empty() && !FlushFileBuffers(h))
    error_ = "cannot write: " + error_words(GetLastError());
  if (temp_path_.empty() || !error_.empty()) {
    if (!close_watched(file_.release())) fail("cannot write");
    discard();
    return error_.empty();
  }
  const PendingHeld held;
  if (!mark_for_deletion(h, false)) {
    const DWORD e = GetLastError();
    // A file system without the mark never had it; anything else keeps the file from staying.
    if (e != ERROR_INVALID_PARAMETER && e != ERROR_INVALID_FUNCTION && e != ERROR_NOT_SUPPORTED)
      error_ = "cannot write: " + error_words(e);
  }
  if (std::fclose(file_.release()) != 0) fail("cannot write");
  pending_closed = true;
  if (error_.empty()) {
    const std::optional<std::wstring> final_wide = to_wide(final_path_);
    if (!final_wide ||
        !MoveFileExW(pending_temp.c_str(), final_wide->c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      error_ = "cannot replace: " + (final_wide ? error_words(GetLastError()) : std::string(bad_name_words));
    } else {
      pending_temp.clear();
      temp_path_.clear();
    }
  }
  if (!pending_temp.empty()) DeleteFileW(pending_temp.c_str());
  pending_temp.clear();
  temp_path_.clear();
  return error_.empty();
}

}  // namespace tools
