#include "base/trace.hpp"

#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>

namespace vantorel::base {

void trace_line(std::string_view line) {
  std::string text;
  text.reserve(line.size() + 1);
  text.append(line);
  text.push_back('\n');

  static std::mutex stderr_lines;
  const std::lock_guard<std::mutex> lock(stderr_lines);
  // One write normally takes the whole line; the loop only covers a pipe
  // that accepts part of it or a signal that interrupts it.
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t written = ::write(STDERR_FILENO, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
}

}  // namespace vantorel::base
