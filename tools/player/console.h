// What a command-line tool asks of the console it runs in, through each system's own calls
// (console_posix.cpp, console_windows.cpp): its arguments as UTF-8, standard streams that carry
// bytes as written, and one status line on standard error redrawn in place.
#pragma once
#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace tools {

// Made first thing in main, one per process. On Linux: a file size limit fails a write like a
// full disk does instead of killing the process. On Windows: the arguments come from the wide
// command line, standard output and error are binary (no "\r" added: a WAV file may go to
// standard output, and the texts are the same bytes on both systems), a console shows UTF-8 and
// understands the escape sequences the status line uses; what the console had is given back on
// destruction.
class ConsoleSession {
 public:
  ConsoleSession(int argc, char** argv);
  ~ConsoleSession();
  ConsoleSession(const ConsoleSession&) = delete;
  ConsoleSession& operator=(const ConsoleSession&) = delete;

  // The program's name, then its arguments.
  std::span<char* const> arguments() const { return pointers_; }

 private:
  std::vector<std::string> text_;
  std::vector<char*> pointers_;
};

// One line on standard error that replaces itself (a progress line). Shown only when standard
// error is a terminal or console window: a file or a pipe gets none of it.
class StatusLine {
 public:
  StatusLine();
  ~StatusLine() { clear(); }
  StatusLine(const StatusLine&) = delete;
  StatusLine& operator=(const StatusLine&) = delete;

  bool enabled() const { return enabled_; }
  void show(const std::string& text);
  // Takes the line away, before any other line is written.
  void clear();

 private:
  bool enabled_ = false;
  bool shown_ = false;
  // Of the line shown, where it must be covered by spaces: consoles without escape sequences
  // (Windows) only.
  [[maybe_unused]] std::size_t width_ = 0;
};

}  // namespace tools
