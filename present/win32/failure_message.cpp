/*
 * Writes the line to stderr and flushes it before opening the message box, which blocks until
 * someone dismisses it.
 */
#include "failure_message.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "system_error.h"

namespace present {

void show_failure(std::string_view line) {
  std::fprintf(stderr, "demomenu: %.*s\n", static_cast<int>(line.size()), line.data());
  std::fflush(stderr);
  MessageBoxW(nullptr, widen(line).c_str(), L"demomenu", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace present
