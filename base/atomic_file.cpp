#include "base/atomic_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vantorel::base {

namespace {

namespace fs = std::filesystem;

// Linux's own bound on a chain of symbolic links.
constexpr int kMaxLinkHops = 40;
// Attempts at a fresh temporary name before giving up (each clash is
// another save's live temporary file or a leftover of a killed one).
constexpr int kTemporaryNameAttempts = 64;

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
int sync_folder(const FileCalls& calls, const fs::path& target) {
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  const int fd = calls.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return errno;
  int error = 0;
  // File systems that cannot flush a folder say EINVAL; nothing more can be done there.
  if (calls.fsync(fd) != 0 && errno != EINVAL) error = errno;
  calls.close(fd);
  return error;
}

// Threads of this program wait here before they meet other programs at the
// file lock: striped over a fixed table, so the table never grows.
std::mutex& target_lock(const fs::path& target) {
  static std::array<std::mutex, 64> locks;
  std::error_code ignored;
  fs::path full = fs::absolute(target, ignored);
  if (full.empty()) full = target;
  return locks[std::hash<std::string>{}(full.lexically_normal().native()) % locks.size()];
}

// The advisory lock every save holds from its checks to the folder flush:
// on the folder that holds the file, so that programs saving into one
// folder take turns and no lock file is ever left beside the user's
// documents. Saves are short, so turns across a folder cost little.
class SaveLock {
 public:
  SaveLock() = default;
  SaveLock(const SaveLock&) = delete;
  SaveLock& operator=(const SaveLock&) = delete;
  ~SaveLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }

  // Answers 0 or the errno. Where the folder cannot be opened (a missing
  // folder) the save goes on unlocked and its temporary file says what is
  // wrong; file systems without locks are saved unlocked too.
  int take(const fs::path& file) {
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSaveLockWaitMilliseconds);
    auto pause = std::chrono::microseconds(200);
    for (;;) {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return 0;
      const int error = errno;
      if (error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS) return 0;
      if (error != EWOULDBLOCK && error != EINTR) return error;
      if (std::chrono::steady_clock::now() >= deadline) return EWOULDBLOCK;
      std::this_thread::sleep_for(pause);
      if (pause < std::chrono::milliseconds(20)) pause *= 2;
    }
  }

 private:
  int fd_ = -1;
};

// A name part no other save of this file uses at the same time: the
// process id keeps programs apart, the counter keeps this program's saves
// apart, the clock keeps a restarted program off a leftover.
std::string unique_part() {
  static std::atomic<unsigned long long> counter{0};
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const unsigned long long mixed =
      static_cast<unsigned long long>(now.tv_nsec) * 0x9E3779B97F4A7C15ull ^ counter.fetch_add(1);
  char text[48];
  std::snprintf(text, sizeof text, "%ld.%08llx", static_cast<long>(::getpid()), mixed & 0xffffffffull);
  return text;
}

// What the replaced file was, so the new one can take its mode and owner.
struct Replaced {
  bool exists = false;
  struct stat status {};
};

// Refuses a file that may not be written: nobody may write it, or we may not.
int check_replaced(const fs::path& file, Replaced& replaced) {
  if (::stat(file.c_str(), &replaced.status) != 0) return errno == ENOENT ? 0 : errno;
  replaced.exists = true;
  if (!S_ISREG(replaced.status.st_mode)) return 0;  // the rename says what is wrong
  if ((replaced.status.st_mode & 0222) == 0) return EACCES;
  if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0) return errno;
  return 0;
}

// Opens a fresh temporary file beside `file`; answers the descriptor or -1
// with errno set. A replaced file's mode is only given once the owner is
// set, so the text is never readable by more accounts than before.
int open_temporary(const FileCalls& calls, const fs::path& file, const Replaced& replaced, std::string& name) {
  const mode_t initial = replaced.exists ? 0600 : 0666;
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    name = file.native() + "." + unique_part() + ".tmp";
    const int fd = calls.open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, initial);
    if (fd >= 0) {
      if (replaced.exists && S_ISREG(replaced.status.st_mode)) {
        // Only a privileged program may give the file away; the group alone
        // may still be ours to keep.
        if (::fchown(fd, replaced.status.st_uid, replaced.status.st_gid) != 0) {
          [[maybe_unused]] const int ignored = ::fchown(fd, static_cast<uid_t>(-1), replaced.status.st_gid);
        }
        ::fchmod(fd, replaced.status.st_mode & 07777);
      }
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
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

SaveTarget resolve_save_target(const fs::path& target) {
  fs::path current = target;
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    struct stat status {};
    if (::lstat(current.c_str(), &status) != 0) {
      // A missing file (or a link to one) is made where the chain ends.
      if (errno == ENOENT) return {current, 0};
      return {current, errno};
    }
    if (!S_ISLNK(status.st_mode)) return {current, 0};
    std::error_code ec;
    const fs::path next = fs::read_symlink(current, ec);
    if (ec) return {current, ec.value()};
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  return {target, ELOOP};
}

std::optional<AtomicWriteFailure> write_file_atomically(const FileCalls& calls, const fs::path& target,
                                                        std::string_view bytes, FailedTemporary failed) {
  using Step = AtomicWriteFailure::Step;
  const SaveTarget resolved = resolve_save_target(target);
  if (resolved.error != 0) return AtomicWriteFailure{Step::kTemporaryFile, resolved.error, false, {}, {}};
  const fs::path& file = resolved.path;

  std::lock_guard serial(target_lock(file));
  SaveLock lock;
  using Refusal = AtomicWriteFailure::Refusal;
  if (const int error = lock.take(file); error != 0) {
    return AtomicWriteFailure{Step::kTemporaryFile, error, false, error == EWOULDBLOCK ? Refusal::kBusy : Refusal::kNone, {}};
  }
  Replaced replaced;
  if (const int error = check_replaced(file, replaced); error != 0) {
    return AtomicWriteFailure{Step::kTemporaryFile, error, false, error == EACCES ? Refusal::kReadOnly : Refusal::kNone, {}};
  }

  std::string temporary;
  const int fd = open_temporary(calls, file, replaced, temporary);
  if (fd < 0) return AtomicWriteFailure{Step::kTemporaryFile, errno, false, {}, temporary};
  const auto give_up = [&](int error, bool stalled) {
    if (failed == FailedTemporary::kRemove) calls.unlink(temporary.c_str());
    return AtomicWriteFailure{Step::kTemporaryFile, error, stalled, {}, temporary};
  };
  WriteEnd end = write_all(calls, fd, bytes);
  if (end.error == 0 && calls.fsync(fd) != 0) end.error = errno;
  if (end.error != 0) {
    calls.close(fd);
    return give_up(end.error, end.stalled);
  }
  if (calls.close(fd) != 0) return give_up(errno, false);
  if (calls.rename(temporary.c_str(), file.c_str()) != 0) {
    const int rename_error = errno;
    calls.unlink(temporary.c_str());
    return AtomicWriteFailure{Step::kPlacing, rename_error, false, {}, temporary};
  }
  if (const int folder_error = sync_folder(calls, file); folder_error != 0) {
    return AtomicWriteFailure{Step::kPlacing, folder_error, false, {}, temporary};
  }
  return std::nullopt;
}

}  // namespace vantorel::base

namespace vantorel::base {

std::optional<AtomicGroupFailure> write_files_atomically(const FileCalls& calls, std::span<const AtomicFile> files) {
  using Step = AtomicWriteFailure::Step;
  using Refusal = AtomicWriteFailure::Refusal;
  std::vector<fs::path> resolved;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const SaveTarget target = resolve_save_target(files[i].target);
    if (target.error != 0) return AtomicGroupFailure{i, {Step::kTemporaryFile, target.error, false, {}, {}}};
    resolved.push_back(target.path);
  }

  // The program's own turn at every target, then the other programs' turn at
  // every folder; both in one sorted order, so two groups never wait on each
  // other, and each lock once (a second flock on a folder this save already
  // holds would wait for itself).
  std::vector<std::mutex*> turns;
  std::vector<fs::path> folders;
  for (const fs::path& file : resolved) {
    turns.push_back(&target_lock(file));
    folders.push_back(file.has_parent_path() ? file.parent_path() : fs::path("."));
  }
  std::sort(turns.begin(), turns.end());
  turns.erase(std::unique(turns.begin(), turns.end()), turns.end());
  std::vector<std::unique_lock<std::mutex>> held;
  for (std::mutex* turn : turns) held.emplace_back(*turn);
  std::vector<std::size_t> by_folder(files.size());
  for (std::size_t i = 0; i < by_folder.size(); ++i) by_folder[i] = i;
  std::sort(by_folder.begin(), by_folder.end(), [&](std::size_t a, std::size_t b) { return folders[a] < folders[b]; });
  std::vector<std::unique_ptr<SaveLock>> locks;
  for (std::size_t n = 0; n < by_folder.size(); ++n) {
    const std::size_t i = by_folder[n];
    if (n > 0 && folders[by_folder[n - 1]] == folders[i]) continue;
    locks.push_back(std::make_unique<SaveLock>());
    if (const int error = locks.back()->take(resolved[i]); error != 0)
      return AtomicGroupFailure{i, {Step::kTemporaryFile, error, false, error == EWOULDBLOCK ? Refusal::kBusy : Refusal::kNone, {}}};
  }

  std::vector<Replaced> replaced(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    int error = check_replaced(resolved[i], replaced[i]);
    if (error == 0 && replaced[i].exists && S_ISDIR(replaced[i].status.st_mode)) error = EISDIR;
    if (error != 0)
      return AtomicGroupFailure{i, {Step::kTemporaryFile, error, false, error == EACCES ? Refusal::kReadOnly : Refusal::kNone, {}}};
  }

  std::vector<std::string> temporaries;
  const auto remove_from = [&](std::size_t first) {
    for (std::size_t k = first; k < temporaries.size(); ++k) calls.unlink(temporaries[k].c_str());
  };
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::string temporary;
    const int fd = open_temporary(calls, resolved[i], replaced[i], temporary);
    if (fd < 0) {
      const int error = errno;
      remove_from(0);
      return AtomicGroupFailure{i, {Step::kTemporaryFile, error, false, {}, temporary}};
    }
    temporaries.push_back(temporary);
    WriteEnd end = write_all(calls, fd, files[i].bytes);
    if (end.error == 0 && calls.fsync(fd) != 0) end.error = errno;
    const bool closed = calls.close(fd) == 0;
    if (end.error == 0 && !closed) end.error = errno;
    if (end.error != 0) {
      remove_from(0);
      return AtomicGroupFailure{i, {Step::kTemporaryFile, end.error, end.stalled, {}, temporary}};
    }
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (calls.rename(temporaries[i].c_str(), resolved[i].c_str()) != 0) {
      const int error = errno;
      remove_from(i);
      return AtomicGroupFailure{i, {Step::kPlacing, error, false, {}, temporaries[i]}};
    }
  }
  for (std::size_t n = 0; n < by_folder.size(); ++n) {
    const std::size_t i = by_folder[n];
    if (n > 0 && folders[by_folder[n - 1]] == folders[i]) continue;
    if (const int error = sync_folder(calls, resolved[i]); error != 0)
      return AtomicGroupFailure{i, {Step::kPlacing, error, false, {}, temporaries[i]}};
  }
  return std::nullopt;
}

}  // namespace vantorel::base
