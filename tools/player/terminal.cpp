#include "terminal.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace tools {

namespace {

// What the signal handlers need, set before they are installed.
termios g_saved{};
volatile sig_atomic_t g_raw = 0;
volatile sig_atomic_t g_cursor_hidden = 0;
volatile sig_atomic_t g_stop_signal = 0;
volatile sig_atomic_t g_resized = 0;

constexpr char show_cursor[] = "\033[?25h";
constexpr char hide_cursor[] = "\033[?25l";
constexpr int end_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void write_all(const char* text, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(STDOUT_FILENO, text, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    text += w;
    n -= size_t(w);
  }
}

// Async-signal-safe: only tcsetattr and write.
void restore_terminal() {
  if (g_raw) tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved);
  if (g_cursor_hidden) write_all(show_cursor, sizeof show_cursor - 1);
}

void enter_raw() {
  termios raw = g_saved;
  raw.c_lflag &= ~tcflag_t(ICANON | ECHO);  // ISIG stays: Ctrl-C still interrupts
  raw.c_iflag &= ~tcflag_t(IXON | ICRNL);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
}

void on_end_signal(int sig) {
  restore_terminal();
  g_stop_signal = sig;
}

void on_resize(int) { g_resized = 1; }

// Ctrl-Z: the shell gets its terminal back as it was; raw mode returns with the player.
void on_stop(int) {
  const int saved_errno = errno;
  restore_terminal();
  // Stop now, with the default action: the handler's own mask holds SIGTSTP back until it ends.
  signal(SIGTSTP, SIG_DFL);
  sigset_t stop_only;
  sigemptyset(&stop_only);
  sigaddset(&stop_only, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop_only, nullptr);
  raise(SIGTSTP);
  // Continued.
  struct sigaction sa {};
  sa.sa_handler = on_stop;
  sigaction(SIGTSTP, &sa, nullptr);
  if (g_raw) enter_raw();
  if (g_cursor_hidden) write_all(hide_cursor, sizeof hide_cursor - 1);
  errno = saved_errno;
}

}  // namespace

RawTerminal::RawTerminal() {
  struct sigaction sa {};
  sa.sa_handler = on_end_signal;
  for (int sig : end_signals) sigaction(sig, &sa, nullptr);
  if (isatty(STDIN_FILENO) == 1 && tcgetattr(STDIN_FILENO, &g_saved) == 0) {
    g_raw = 1;
    raw_ = true;
    enter_raw();
  }
  if (isatty(STDOUT_FILENO) == 1) {
    g_cursor_hidden = 1;
    write_all(hide_cursor, sizeof hide_cursor - 1);
    // No SA_RESTART: a resize wakes the key poll, so the screen is redrawn at once.
    struct sigaction resize {};
    resize.sa_handler = on_resize;
    sigaction(SIGWINCH, &resize, nullptr);
  }
  struct sigaction stop {};
  stop.sa_handler = on_stop;
  sigaction(SIGTSTP, &stop, nullptr);
}

RawTerminal::~RawTerminal() {
  restore_terminal();
  g_raw = 0;
  g_cursor_hidden = 0;
}

int RawTerminal::stop_signal() { return g_stop_signal; }

bool RawTerminal::take_resize() {
  const bool resized = g_resized != 0;
  g_resized = 0;
  return resized;
}

int RawTerminal::columns() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
  return size.ws_col;
}

void RawTerminal::die_of(int sig) {
  restore_terminal();
  g_raw = 0;
  g_cursor_hidden = 0;
  signal(sig, SIG_DFL);
  raise(sig);
  _exit(128 + sig);
}

std::vector<Key> KeyDecoder::feed(std::string_view bytes) {
  std::vector<Key> keys;
  pending_.append(bytes);
  size_t i = 0;
  while (i < pending_.size()) {
    const char c = pending_[i];
    if (c == '\033') {
      // Cursor keys: ESC [ x or ESC O x (application mode); page keys: ESC [ 5 ~ and ESC [ 6 ~.
      // Wait for the rest of a sequence that arrived split.
      if (i + 1 >= pending_.size()) break;
      if (pending_[i + 1] != '[' && pending_[i + 1] != 'O') {
        ++i;
        continue;
      }
      if (i + 2 >= pending_.size()) break;
      const char final = pending_[i + 2];
      if (final == '5' || final == '6') {
        if (i + 3 >= pending_.size()) break;
        if (pending_[i + 3] == '~') keys.push_back(final == '6' ? Key::next_file : Key::previous_file);
        i += 4;
        continue;
      }
      switch (final) {
        case 'A': keys.push_back(Key::forward); break;
        case 'B': keys.push_back(Key::back); break;
        case 'C': keys.push_back(Key::next); break;
        case 'D': keys.push_back(Key::previous); break;
        default: break;
      }
      i += 3;
      continue;
    }
    switch (c) {
      case 'q':
      case 'Q': keys.push_back(Key::quit); break;
      case ' ': keys.push_back(Key::pause); break;
      case 'n':
      case '>': keys.push_back(Key::next); break;
      case 'p':
      case '<': keys.push_back(Key::previous); break;
      case 'N': keys.push_back(Key::next_file); break;
      case 'P': keys.push_back(Key::previous_file); break;
      case '+':
      case '=': keys.push_back(Key::louder); break;
      case '-': keys.push_back(Key::quieter); break;
      default: break;
    }
    ++i;
  }
  pending_.erase(0, i);
  return keys;
}

}  // namespace tools
