#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>

#include "console.h"
#include "windows_text.h"

namespace tools {

namespace {

// What the session changed in the console, given back when it ends: the console outlives the
// tool and belongs to the shell that started it.
UINT saved_output_code_page = 0;
HANDLE error_console = nullptr;
DWORD saved_error_mode = 0;
// Standard error is a console that takes the escape sequences "\r\033[K" is made of.
bool error_takes_escapes = false;

bool is_console(HANDLE h, DWORD& mode) { return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode); }

}  // namespace

ConsoleSession::ConsoleSession(int argc, char** argv) {
  // The C runtime's argv is in the ANSI code page, which cannot spell every file name.
  int count = 0;
  if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 0; i < count; ++i) text_.push_back(to_utf8(wide[i]));
    LocalFree(wide);
  } else {
    text_.assign(argv, argv + argc);
  }
  for (std::string& t : text_) pointers_.push_back(t.data());

  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  DWORD mode = 0;
  if (is_console(GetStdHandle(STD_OUTPUT_HANDLE), mode) || is_console(GetStdHandle(STD_ERROR_HANDLE), mode)) {
    saved_output_code_page = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
  }
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (is_console(error, mode)) {
    error_takes_escapes = (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    // Consoles older than Windows 10 refuse the mode: the status line then does without escapes.
    if (!error_takes_escapes && SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
      error_console = error;
      saved_error_mode = mode;
      error_takes_escapes = true;
    }
  }
}

ConsoleSession::~ConsoleSession() {
  std::fflush(stdout);
  std::fflush(stderr);
  if (error_console != nullptr) SetConsoleMode(error_console, saved_error_mode);
  if (saved_output_code_page != 0) SetConsoleOutputCP(saved_output_code_page);
}

StatusLine::StatusLine() {
  DWORD mode = 0;
  enabled_ = is_console(GetStdHandle(STD_ERROR_HANDLE), mode);
}

void StatusLine::show(const std::string& text) {
  if (!enabled_) return;
  if (error_takes_escapes) {
    std::fprintf(stderr, "\r\033[K%s", text.c_str());
  } else {
    // Spaces cover what the last line had beyond this one.
    const std::size_t pad = width_ > text.size() ? width_ - text.size() : 0;
    std::fprintf(stderr, "\r%s%*s", text.c_str(), int(pad), "");
    width_ = text.size();
  }
  std::fflush(stderr);
  shown_ = true;
}

void StatusLine::clear() {
  if (!shown_) return;
  if (error_takes_escapes) {
    std::fprintf(stderr, "\r\033[K");
  } else {
    std::fprintf(stderr, "\r%*s\r", int(width_), "");
  }
  std::fflush(stderr);
  shown_ = false;
  width_ = 0;
}

}  // namespace tools
