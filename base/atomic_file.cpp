#include "base/atomic_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <functional>
#include <mutex>
#include <string>

namespace vantorel::base {

namespace {

struct WriteEnd {
  int error = 0;
  bool stalled = false;
};

// Writes all of `bytes`, retrying interrupted and short writes.
WriteEnd write_all(const FileCalls& calls, int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = calls.write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return {errno, false};
    }
    if (n == 0) return {EIO, true};  // no progress on a regular file: the device failed
    done += static_cast<std::size_t>(n);
  }
  return {};
}

// Flushes the folder entry of a renamed file; answers 0 or the errno.
int sync_folder(const FileCalls& calls, const std::filesystem::path& target) {
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  const int fd = calls.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return errno;
  int error = 0;
  // File systems that cannot flush a folder say EINVAL; nothing more can be done there.
  if (calls.fsync(fd) != 0 && errno != EINVAL) error = errno;
  calls.close(fd);
  return error;
}

// A lock per target, striped over a fixed table: writes of one target never
// overlap, writes of others rarely wait, and the table never grows.
std::mutex& target_lock(const std::filesystem::path& target) {
  static std::array<std::mutex, 64> locks;
  std::error_code ignored;
  std::filesystem::path full = std::filesystem::absolute(target, ignored);
  if (full.empty()) full = target;
  return locks[std::hash<std::string>{}(full.lexically_normal().native()) % locks.size()];
}

}  // namespace

const FileCalls& system_file_calls() {
  static const FileCalls calls{
      [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
      [](int fd, const void* data, size_t size) { return ::write(fd, data, size); },
      [](int fd) { return ::fsync(fd); },
      [](int fd) { return ::close(fd); },
      [](const char* from, const char* to) { return ::rename(from, to); },
      [](const char* path) { return ::unlink(path); },
  };
  return calls;
}

std::optional<AtomicWriteFailure> write_file_atomically(const FileCalls& calls, const std::filesystem::path& target,
                                                        std::string_view bytes, FailedTemporary failed) {
  using Step = AtomicWriteFailure::Step;
  const std::string temporary = target.string() + ".tmp";
  // Two writes of one target share its temporary name: one at a time, so a
  // finished write always leaves one whole text.
  std::lock_guard serial(target_lock(target));
  const int fd = calls.open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return AtomicWriteFailure{Step::kTemporaryFile, errno, false};
  const auto give_up = [&](AtomicWriteFailure failure) {
    if (failed == FailedTemporary::kRemove) calls.unlink(temporary.c_str());
    return failure;
  };
  WriteEnd end = write_all(calls, fd, bytes);
  if (end.error == 0 && calls.fsync(fd) != 0) end.error = errno;
  if (end.error != 0) {
    calls.close(fd);
    return give_up({Step::kTemporaryFile, end.error, end.stalled});
  }
  if (calls.close(fd) != 0) return give_up({Step::kTemporaryFile, errno, false});
  if (calls.rename(temporary.c_str(), target.c_str()) != 0) {
    const int rename_error = errno;
    calls.unlink(temporary.c_str());
    return AtomicWriteFailure{Step::kPlacing, rename_error, false};
  }
  if (const int folder_error = sync_folder(calls, target); folder_error != 0) {
    return AtomicWriteFailure{Step::kPlacing, folder_error, false};
  }
  return std::nullopt;
}

}  // namespace vantorel::base
