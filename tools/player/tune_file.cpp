#include "tune_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tools {

namespace {

// Closes the descriptor on every path out.
struct Descriptor {
  int fd;
  bool owned = true;
  ~Descriptor() {
    if (owned && fd >= 0) ::close(fd);
  }
};

}  // namespace

TuneFile read_tune_file(const std::string& path) {
  TuneFile file;
  const Descriptor d =
      path == "-" ? Descriptor{STDIN_FILENO, false} : Descriptor{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (d.fd < 0) {
    file.error = std::strerror(errno);
    return file;
  }
  struct stat st {};
  if (::fstat(d.fd, &st) != 0) {
    file.error = std::strerror(errno);
    return file;
  }
  if (S_ISDIR(st.st_mode)) {
    file.error = "is a directory";
    return file;
  }
  // Pipes and devices have no size to trust: read up to one byte past the cap.
  std::vector<std::uint8_t>& b = file.bytes;
  b.resize(max_tune_file + 1);
  size_t got = 0;
  while (got < b.size()) {
    const ssize_t n = ::read(d.fd, b.data() + got, b.size() - got);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      file.error = std::strerror(errno);
      b.clear();
      return file;
    }
    got += size_t(n);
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
