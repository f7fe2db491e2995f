// Runs a tool on a pseudo-terminal, as in a user's terminal: keys typed at set moments, signals
// sent, everything it printed collected, and the terminal's modes read before and after.
#pragma once
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <string>
#include <vector>

namespace tools_test {

struct PtyStep {
  int after_ms = 0;      // since the previous step
  std::string wait_for;  // and not before the tool has printed this (since the previous step)
  std::string keys;
  int signal = 0;              // sent after the keys, when not 0
  unsigned short columns = 0;  // when not 0, the terminal is resized to this width (the kernel sends SIGWINCH)
};

struct PtyRun {
  int exit_code = -1;
  int signal = 0;
  std::string output;
  termios before{};
  termios after{};
};

inline bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag && a.c_cflag == b.c_cflag &&
         a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

inline PtyRun run_in_pty(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<PtyStep>& steps, const std::vector<std::string>& env = {},
                         int timeout_ms = 60000) {
  PtyRun run;
  int master = -1;
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  int terminal = -1;
  if (openpty(&master, &terminal, nullptr, nullptr, nullptr) != 0) return run;
  tcgetattr(terminal, &run.before);  // before the child can touch it
  const pid_t pid = fork();
  if (pid < 0) return run;
  if (pid == 0) {
    close(master);
    login_tty(terminal);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(terminal);
  using clock = std::chrono::steady_clock;
  const auto start = clock::now();
  auto next_at = start;
  size_t step = 0;
  size_t seen = 0;  // output up to here belongs to earlier steps
  if (!steps.empty()) next_at += std::chrono::milliseconds(steps[0].after_ms);
  int status = 0;
  bool done = false;
  while (!done) {
    const auto now = clock::now();
    if (now - start > std::chrono::milliseconds(timeout_ms)) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    if (step < steps.size() && now >= next_at && run.output.find(steps[step].wait_for, seen) != std::string::npos) {
      const PtyStep& s = steps[step];
      seen = run.output.size();
      if (!s.keys.empty()) (void)!write(master, s.keys.data(), s.keys.size());
      if (s.signal) kill(pid, s.signal);
      if (s.columns) {
        const winsize size{.ws_row = 24, .ws_col = s.columns, .ws_xpixel = 0, .ws_ypixel = 0};
        ioctl(master, TIOCSWINSZ, &size);
      }
      if (++step < steps.size()) next_at = now + std::chrono::milliseconds(steps[step].after_ms);
    }
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 10) > 0) {
      char buf[4096];
      const ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) run.output.append(buf, size_t(n));
    }
    if (waitpid(pid, &status, WNOHANG) == pid) done = true;
  }
  // What is still buffered on the terminal after the exit.
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) break;
    char buf[4096];
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    run.output.append(buf, size_t(n));
  }
  tcgetattr(master, &run.after);
  close(master);
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}

}  // namespace tools_test
