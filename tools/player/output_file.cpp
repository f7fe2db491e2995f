#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace tools {

namespace {

// The temporary a fatal signal must remove. A fixed buffer: the handler may call only
// async-signal-safe functions, so it cannot touch a std::string.
std::array<char, PATH_MAX> pending_temp{};
volatile std::sig_atomic_t has_pending = 0;

constexpr std::array fatal_signals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

extern "C" void remove_temp_and_die(int signal) {
  if (has_pending != 0) ::unlink(pending_temp.data());
  // Die of the signal as the shell expects (130 for Ctrl-C, say): default action, raised again
  // once this handler returns and unblocks it.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

void install_handlers_once() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (const int s : fatal_signals) {
    struct sigaction old {};
    ::sigaction(s, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;  // run under nohup: stays ignored
    struct sigaction a {};
    a.sa_handler = remove_temp_and_die;
    sigemptyset(&a.sa_mask);
    ::sigaction(s, &a, nullptr);
  }
}

// Holds the fatal signals back while the temporary and its record change together.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : fatal_signals) sigaddset(&set, s);
    ::sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

mode_t file_mode_creation_allows() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

bool names_stdout(const std::string& path) {
  if (path == "-") return true;
  struct stat out {
  }, named{};
  if (::fstat(STDOUT_FILENO, &out) != 0 || ::stat(path.c_str(), &named) != 0) return false;
  return out.st_dev == named.st_dev && out.st_ino == named.st_ino;
}

OutputFile::OutputFile(const std::string& path) : final_path_(path) {
  if (names_stdout(path)) {
    // A copy of the descriptor, so closing the stream leaves standard output open.
    const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (fd < 0 || (file_.reset(::fdopen(fd, "wb")), !file_)) {
      if (fd >= 0) ::close(fd);
      fail("cannot write to standard output");
    }
    to_stdout_ = true;
    return;
  }
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    error_ = "is a directory";
    return;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or a named pipe: written in place.
    file_.reset(std::fopen(path.c_str(), "wb"));
    if (!file_) fail("cannot open");
    return;
  }
  // A link to a file replaces the file it leads to, not the link.
  if (exists) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      final_path_ = real;
      std::free(real);
    }
    // Renaming could replace a file we may not write; refuse as opening it would.
    if (::access(final_path_.c_str(), W_OK) != 0) {
      fail("cannot create");
      return;
    }
  }
  const size_t slash = final_path_.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : final_path_.substr(0, slash + 1);
  // Hidden, and short enough to stay within a file name's limit whatever OUT is called.
  const std::string base = slash == std::string::npos ? final_path_ : final_path_.substr(slash + 1);
  std::string name = (slash == std::string::npos ? "" : dir) + "." + base.substr(0, 200) + ".XXXXXX";
  if (name.size() >= pending_temp.size()) {
    errno = ENAMETOOLONG;
    fail("cannot create");
    return;
  }
  const mode_t mode = exists ? (st.st_mode & 07777) : file_mode_creation_allows();
  install_handlers_once();
  const SignalsHeld held;
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    fail("cannot create");
    return;
  }
  temp_path_ = name;
  std::memcpy(pending_temp.data(), name.c_str(), name.size() + 1);
  has_pending = 1;
  // mkstemp makes it private; the finished file gets the mode OUT had, or a new file's.
  if (::fchmod(fd, mode) != 0) {
    fail("cannot create");
    ::close(fd);
    discard();
    return;
  }
  file_.reset(::fdopen(fd, "wb"));
  if (!file_) {
    fail("cannot create");
    ::close(fd);
    discard();
    return;
  }
  seekable_ = true;
}

OutputFile::~OutputFile() {
  file_.reset();
  discard();
}

int OutputFile::descriptor() const { return file_ ? ::fileno(file_.get()) : -1; }

void OutputFile::fail(const char* what) {
  if (error_.empty()) error_ = std::string(what) + ": " + std::strerror(errno);
}

void OutputFile::discard() {
  if (temp_path_.empty()) return;
  const SignalsHeld held;
  ::unlink(temp_path_.c_str());
  has_pending = 0;
  temp_path_.clear();
}

bool OutputFile::commit() {
  if (!file_) {
    discard();
    return false;
  }
  if (std::fflush(file_.get()) != 0) fail("cannot write");
  // On disk before it takes OUT's name, so a crash of the machine cannot leave an empty OUT.
  if (error_.empty() && !temp_path_.empty() && ::fsync(descriptor()) != 0) fail("cannot write");
  if (std::fclose(file_.release()) != 0) fail("cannot write");
  if (error_.empty() && !temp_path_.empty()) {
    const SignalsHeld held;
    if (::rename(temp_path_.c_str(), final_path_.c_str()) != 0) {
      fail("cannot replace");
    } else {
      has_pending = 0;
      temp_path_.clear();
    }
  }
  discard();
  return error_.empty();
}

}  // namespace tools
