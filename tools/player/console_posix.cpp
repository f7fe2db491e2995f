#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "console.h"

namespace tools {

ConsoleSession::ConsoleSession(int argc, char** argv) : pointers_(argv, argv + argc) {
  // A file size limit then fails a write like a full disk does, instead of killing us.
  std::signal(SIGXFSZ, SIG_IGN);
}

ConsoleSession::~ConsoleSession() = default;

StatusLine::StatusLine() : enabled_(::isatty(STDERR_FILENO) == 1) {}

void StatusLine::show(const std::string& text) {
  if (!enabled_) return;
  std::fprintf(stderr, "\r\033[K%s", text.c_str());
  std::fflush(stderr);
  shown_ = true;
}

void StatusLine::clear() {
  if (shown_) std::fprintf(stderr, "\r\033[K");
  shown_ = false;
}

}  // namespace tools
