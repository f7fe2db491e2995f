#include "tune_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <span>

#include "capped_read.h"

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
  read_capped(file, [&](std::span<std::uint8_t> rest) -> std::optional<size_t> {
    while (true) {
      const ssize_t n = ::read(d.fd, rest.data(), rest.size());
      if (n >= 0) return size_t(n);
      if (errno != EINTR) {
        file.error = std::strerror(errno);
        return std::nullopt;
      }
    }
  });
  return file;
}

}  // namespace tools
