/*
 * Reads a file whole or not at all: the size check refuses a file that is already too large before
 * reading, and the read loop enforces the limit again on the bytes that really arrive.
 */
#include "shell/files/bounded_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace vantorel::shell::files {

std::optional<std::string> read_bounded_file(const std::filesystem::path& path, std::size_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> out;
  struct stat st {};
  // fstat looks at the open descriptor, so kind and size belong to the file being read even if the
  // path is replaced meanwhile.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) <= limit) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char piece[65536];
    // Up to one byte past the limit, so a file that grew is refused without
    // holding more than that.
    for (;;) {
      // With limit 10 and 10 bytes held, this asks for 1 more: end of file means success, an 11th
      // byte means refusal.
      const std::size_t want = std::min(sizeof piece, limit + 1 - bytes.size());
      const ssize_t n = ::read(fd, piece, want);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      if (n == 0) {
        out = std::move(bytes);
        break;
      }
      bytes.append(piece, static_cast<std::size_t>(n));
      if (bytes.size() > limit) break;
    }
  }
  ::close(fd);
  return out;
}

}  // namespace vantorel::shell::files
