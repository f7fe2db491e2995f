// The terminal of a live player: raw keys without echo while it runs, restored on every way
// out (return, exit, fatal signals, job-control stops), and key bytes decoded into commands.
#pragma once
#include <csignal>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// Raw mode on standard input when it is a terminal; the cursor hidden when standard output is
// one. One per process: signal handlers restore what this saved.
class RawTerminal {
 public:
  RawTerminal();
  ~RawTerminal();
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;

  bool keys_are_raw() const { return raw_; }
  // The signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT) that asked the player to end, or 0.
  static int stop_signal();
  // True once after the terminal was resized (SIGWINCH).
  static bool take_resize();
  // The width of standard output's terminal (80 when it does not say).
  static int columns();
  // Restores the terminal and dies of the signal that stopped us, as the shell expects.
  [[noreturn]] static void die_of(int signal);

 private:
  bool raw_ = false;
};

enum class Key {
  quit,
  pause,
  next,  // subtune
  previous,
  next_file,
  previous_file,
  forward,  // seek
  back,
  louder,
  quieter,
};

// Bytes from the keyboard (or a pipe) into keys; escape sequences may arrive split.
class KeyDecoder {
 public:
  std::vector<Key> feed(std::string_view bytes);

 private:
  std::string pending_;
};

}  // namespace tools
