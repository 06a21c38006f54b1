#include "base/atomic_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/user_dirs.hpp"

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

using Clock = std::chrono::steady_clock;

// Takes an exclusive flock on `fd`, retrying until `deadline`. Answers 0
// (also on file systems without locks, which are saved unlocked) or the
// errno, EWOULDBLOCK when another holder kept it past the deadline.
int flock_until(int fd, Clock::time_point deadline) {
  auto pause = std::chrono::microseconds(200);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    const int error = errno;
    if (error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS) return 0;
    if (error != EWOULDBLOCK && error != EINTR) return error;
    if (Clock::now() >= deadline) return EWOULDBLOCK;
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(20)) pause *= 2;
  }
}

fs::path folder_of(const fs::path& file) { return file.has_parent_path() ? file.parent_path() : fs::path("."); }

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The folder of this user's own where saves keep their lock files: only
// this user's programs can take them, so a process that can merely read a
// document, or its folder, never holds up its saves. None where the socket
// folder cannot be had: saves then take the program's own turn alone.
std::optional<fs::path> save_lock_folder() {
  auto sockets = ensure_socket_folder();
  if (!sockets) return std::nullopt;
  fs::path folder = *sockets / "saves";
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  struct stat status {};
  if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() ||
      (status.st_mode & 077) != 0)
    return std::nullopt;
  return folder;
}

// The name of the lock of a save of `file`: the device and inode of the
// regular file that stands there (a rename onto it makes a new one), or,
// for a file to be made (or anything else standing there), its folder's
// device and inode with the file's name (64-bit FNV-1a, so any name fits a
// file name); empty when the folder cannot be seen (the save fails on its own).
std::string save_key(const fs::path& file) {
  char text[96];
  struct stat status {};
  if (::lstat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
    std::snprintf(text, sizeof text, "file-%llx-%llx", static_cast<unsigned long long>(status.st_dev),
                  static_cast<unsigned long long>(status.st_ino));
    return text;
  }
  if (::stat(folder_of(file).c_str(), &status) != 0) return {};
  std::uint64_t hash = 0xcbf29ce484222325ull;
  const std::string name = file.filename().native();
  for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
  std::snprintf(text, sizeof text, "name-%llx-%llx-%016llx", static_cast<unsigned long long>(status.st_dev),
                static_cast<unsigned long long>(status.st_ino), static_cast<unsigned long long>(hash));
  return text;
}

// The turn a save holds at its target from its checks to the folder flush,
// so that the save that answers "done" last is the text on disk, whichever
// of this user's programs made it. It is an advisory lock (flock) on a lock
// file in the user's own lock folder, named by save_key, so that saves of
// other files never wait for it and nothing is ever left beside the
// user's documents:
//   - a save that got the turn of a file another save has meanwhile made
//     or replaced takes the turn of what stands there now;
//   - a save also takes the turn of its temporary file before it renames it
//     onto the target, so whoever comes for the new file waits until that
//     save is done;
//   - the last holder removes a lock file as it leaves; a save that got the
//     lock of a removed file takes it again.
// A killed save's locks end with its process, so a stale turn never blocks.
class SaveTurn {
 public:
  SaveTurn() : folder_(save_lock_folder()) {}
  SaveTurn(const SaveTurn&) = delete;
  SaveTurn& operator=(const SaveTurn&) = delete;
  ~SaveTurn() {
    while (!held_.empty()) release_last();
  }

  // Answers 0, or EWOULDBLOCK when another save kept the file past the
  // wait. A lock file that cannot be made lets the save go on with the
  // program's own turn alone. A file whose turn this save already holds
  // (a group naming it twice, or through two names) is not waited for again.
  int take(const fs::path& file) {
    if (!folder_) return 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kSaveLockWaitMilliseconds);
    for (;;) {
      const std::string key = save_key(file);
      if (key.empty() || holds(key)) return 0;
      if (const int error = lock(key, deadline); error != 0) return error == EWOULDBLOCK ? error : 0;
      if (save_key(file) == key) return 0;
      release_last();  // made or replaced while this save waited: take the turn of what stands there now
    }
  }

  // Takes the turn of the save's temporary file: from its rename on, it is
  // the file at the target.
  void hold_temporary(int fd) {
    struct stat status {};
    if (!folder_ || ::fstat(fd, &status) != 0) return;
    char key[64];
    std::snprintf(key, sizeof key, "file-%llx-%llx", static_cast<unsigned long long>(status.st_dev),
                  static_cast<unsigned long long>(status.st_ino));
    if (!holds(key)) lock(key, Clock::now() + std::chrono::milliseconds(kSaveLockWaitMilliseconds));
  }

 private:
  struct Held {
    std::string key;
    int fd = -1;
  };

  bool holds(const std::string& key) const {
    return std::any_of(held_.begin(), held_.end(), [&](const Held& h) { return h.key == key; });
  }

  // Answers 0 or the errno (EWOULDBLOCK past the deadline).
  int lock(const std::string& key, Clock::time_point deadline) {
    const fs::path path = *folder_ / (key + ".lock");
    for (;;) {
      const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0) return errno;
      if (const int error = flock_until(fd, deadline); error != 0) {
        ::close(fd);
        return error;
      }
      struct stat held {};
      struct stat now {};
      if (::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &now) == 0 && same_file(held, now)) {
        held_.push_back({key, fd});
        return 0;
      }
      ::close(fd);  // its holder removed it as it left
    }
  }

  void release_last() {
    const Held& last = held_.back();
    ::unlink((*folder_ / (last.key + ".lock")).c_str());  // before the unlock: no one takes a removed file's turn
    ::close(last.fd);
    held_.pop_back();
  }

  std::optional<fs::path> folder_;
  std::vector<Held> held_;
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

using Refusal = AtomicWriteFailure::Refusal;

// Why a target is refused before anything is written; error 0: it is not.
struct Refused {
  int error = 0;
  Refusal refusal = Refusal::kNone;
};

// Whether a file stands at `file` that a rename must never replace: one
// that is no regular file and no folder (the rename itself refuses a
// folder, with the error the callers word). A FIFO or a device node would
// otherwise become a regular file.
bool is_special_file(const struct stat& status) { return !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode); }

// Refuses a file that may not be written: it is a special file, nobody may
// write it, or we may not.
Refused check_replaced(const fs::path& file, Replaced& replaced) {
  if (::stat(file.c_str(), &replaced.status) != 0) return {errno == ENOENT ? 0 : errno};
  replaced.exists = true;
  if (is_special_file(replaced.status)) return {EINVAL, Refusal::kNotRegularFile};
  if (!S_ISREG(replaced.status.st_mode)) return {};  // the rename says what is wrong
  if ((replaced.status.st_mode & 0222) == 0) return {EACCES, Refusal::kReadOnly};
  if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0) {
    const int error = errno;
    return {error, error == EACCES ? Refusal::kReadOnly : Refusal::kNone};
  }
  return {};
}

// The format a name promises: the text after its last "." in ASCII lower
// case, "stp" counting as "step"; empty without one (no dot, a leading dot
// only, or nothing after it).
std::string format_extension(const fs::path& path) {
  const std::string name = path.filename().native();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {};
  std::string extension = name.substr(dot + 1);
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension == "stp" ? std::string("step") : extension;
}

// A save through a link writes only what the link's own name promises: the
// chain must end at an existing regular file of the same extension, so that
// a link named like a part never turns a text file, a FIFO or a device into
// part text, and never makes a file somewhere it points to.
Refused check_link_end(const fs::path& target, const fs::path& end) {
  struct stat status {};
  if (::lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return {};
  if (::stat(end.c_str(), &status) != 0) {
    const int error = errno;
    return {error, error == ENOENT ? Refusal::kLinkToNothing : Refusal::kNone};
  }
  if (!S_ISREG(status.st_mode)) return {EINVAL, Refusal::kNotRegularFile};
  if (format_extension(target) != format_extension(end)) return {EPERM, Refusal::kLinkToOtherFormat};
  return {};
}

AtomicWriteFailure refused(const Refused& why, const fs::path& target, const fs::path& end) {
  AtomicWriteFailure failure;
  failure.error = why.error;
  failure.refusal = why.refusal;
  if (end != target) failure.link_end = end;
  return failure;
}

// A process that has ended but is not yet reaped by its parent still
// answers kill(pid, 0): its files are closed and its save's turn is free,
// so what it left is abandoned like any killed save's.
bool has_ended(long pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "re"), &std::fclose);
  if (!file) return false;
  std::array<char, 512> text{};
  const std::size_t length = std::fread(text.data(), 1, text.size() - 1, file.get());
  // "pid (name) state ...": the name may hold spaces and parentheses.
  const std::string_view line(text.data(), length);
  const std::size_t close = line.rfind(')');
  if (close == std::string_view::npos || close + 2 >= line.size()) return false;
  const char state = line[close + 2];
  return state == 'Z' || state == 'X' || state == 'x';
}

bool writer_is_alive(long pid) {
  if (pid <= 0 || pid > INT_MAX) return false;
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
  return !has_ended(pid);
}

// Removes what killed saves of `file` left beside it.
void remove_abandoned_saves(const fs::path& file) {
  const std::string name = file.filename().native();
  remove_abandoned_temporaries(file.has_parent_path() ? file.parent_path() : fs::path("."),
                               [&](std::string_view entry) { return save_temporary_writer(entry, name); });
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

std::optional<long> save_temporary_writer(std::string_view name, std::string_view file_name) {
  constexpr std::string_view kEnd = ".tmp";
  constexpr std::size_t kHexDigits = 8;
  if (file_name.empty() || name.size() < file_name.size() + 1 + 1 + 1 + kHexDigits + kEnd.size()) return std::nullopt;
  if (!name.starts_with(file_name) || name[file_name.size()] != '.' || !name.ends_with(kEnd)) return std::nullopt;
  std::string_view rest = name.substr(file_name.size() + 1, name.size() - file_name.size() - 1 - kEnd.size());
  const std::string_view hex = rest.substr(rest.size() - kHexDigits);
  for (char c : hex) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  }
  rest.remove_suffix(kHexDigits);
  // Writers spell their id without leading zeros.
  if (rest.size() < 2 || rest.back() != '.' || rest.size() - 1 > 10 || rest.front() == '0') return std::nullopt;
  long pid = 0;
  for (char c : rest.substr(0, rest.size() - 1)) {
    if (c < '0' || c > '9') return std::nullopt;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

void remove_abandoned_temporaries(const fs::path& folder,
                                  const std::function<std::optional<long>(std::string_view name)>& writer_of) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return;
  }
  std::vector<std::pair<std::string, long>> found;
  while (const dirent* entry = ::readdir(dir)) {
    if (const auto pid = writer_of(entry->d_name)) found.emplace_back(entry->d_name, *pid);
  }
  const time_t now = ::time(nullptr);
  const long self = static_cast<long>(::getpid());
  for (const auto& [name, pid] : found) {
    struct stat status {};
    if (pid == self || ::fstatat(fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(status.st_mode)) continue;
    const bool old = now - status.st_mtime > kAbandonedTemporarySeconds;
    if (old || !writer_is_alive(pid)) ::unlinkat(fd, name.c_str(), 0);
  }
  ::closedir(dir);
}

std::optional<AtomicWriteFailure> write_file_atomically(const FileCalls& calls, const fs::path& target,
                                                        std::string_view bytes, FailedTemporary failed) {
  using Step = AtomicWriteFailure::Step;
  const SaveTarget resolved = resolve_save_target(target);
  if (resolved.error != 0) return AtomicWriteFailure{Step::kTemporaryFile, resolved.error, false, {}, {}, {}};
  const fs::path& file = resolved.path;

  std::lock_guard serial(target_lock(file));
  SaveTurn turn;
  if (const int error = turn.take(file); error != 0) {
    return AtomicWriteFailure{Step::kTemporaryFile, error, false, error == EWOULDBLOCK ? Refusal::kBusy : Refusal::kNone, {}, {}};
  }
  if (const Refused why = check_link_end(target, file); why.error != 0) return refused(why, target, file);
  Replaced replaced;
  if (const Refused why = check_replaced(file, replaced); why.error != 0) return refused(why, target, file);
  remove_abandoned_saves(file);

  std::string temporary;
  const int fd = open_temporary(calls, file, replaced, temporary);
  if (fd < 0) return AtomicWriteFailure{Step::kTemporaryFile, errno, false, {}, temporary, {}};
  turn.hold_temporary(fd);
  const auto give_up = [&](int error, bool stalled) {
    if (failed == FailedTemporary::kRemove) calls.unlink(temporary.c_str());
    return AtomicWriteFailure{Step::kTemporaryFile, error, stalled, {}, temporary, {}};
  };
  WriteEnd end = write_all(calls, fd, bytes);
  if (end.error == 0 && calls.fsync(fd) != 0) end.error = errno;
  if (end.error != 0) {
    calls.close(fd);
    return give_up(end.error, end.stalled);
  }
  if (calls.close(fd) != 0) return give_up(errno, false);
  // Something put in the file's place since the checks is not replaced either.
  if (struct stat now {}; ::lstat(file.c_str(), &now) == 0 && is_special_file(now)) {
    calls.unlink(temporary.c_str());
    AtomicWriteFailure failure = refused({EINVAL, Refusal::kNotRegularFile}, target, file);
    failure.temporary = temporary;
    return failure;
  }
  if (calls.rename(temporary.c_str(), file.c_str()) != 0) {
    const int rename_error = errno;
    calls.unlink(temporary.c_str());
    return AtomicWriteFailure{Step::kPlacing, rename_error, false, {}, temporary, {}};
  }
  if (const int folder_error = sync_folder(calls, file); folder_error != 0) {
    return AtomicWriteFailure{Step::kPlacing, folder_error, false, {}, temporary, {}};
  }
  return std::nullopt;
}

}  // namespace vantorel::base

namespace vantorel::base {

std::optional<AtomicGroupFailure> write_files_atomically(const FileCalls& calls, std::span<const AtomicFile> files) {
  using Step = AtomicWriteFailure::Step;
  std::vector<fs::path> resolved;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const SaveTarget target = resolve_save_target(files[i].target);
    if (target.error != 0) return AtomicGroupFailure{i, {Step::kTemporaryFile, target.error, false, {}, {}, {}}};
    resolved.push_back(target.path);
  }

  // The program's own turn at every target, then the other programs' turn
  // at every file, each in one sorted order, so two groups never wait on
  // each other.
  std::vector<std::mutex*> own;
  for (const fs::path& file : resolved) own.push_back(&target_lock(file));
  std::sort(own.begin(), own.end());
  own.erase(std::unique(own.begin(), own.end()), own.end());
  std::vector<std::unique_lock<std::mutex>> held;
  for (std::mutex* turn : own) held.emplace_back(*turn);
  const auto busy = [](std::size_t i, int error) {
    return AtomicGroupFailure{i, {Step::kTemporaryFile, error, false, error == EWOULDBLOCK ? Refusal::kBusy : Refusal::kNone, {}, {}}};
  };
  std::vector<std::size_t> order(files.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return resolved[a] < resolved[b]; });
  SaveTurn turn;
  for (const std::size_t i : order) {
    if (const int error = turn.take(resolved[i]); error != 0) return busy(i, error);
  }

  std::vector<Replaced> replaced(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    Refused why = check_link_end(files[i].target, resolved[i]);
    if (why.error == 0) why = check_replaced(resolved[i], replaced[i]);
    if (why.error == 0 && replaced[i].exists && S_ISDIR(replaced[i].status.st_mode)) why = {EISDIR};
    if (why.error != 0) return AtomicGroupFailure{i, refused(why, files[i].target, resolved[i])};
  }
  for (const fs::path& file : resolved) remove_abandoned_saves(file);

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
      return AtomicGroupFailure{i, {Step::kTemporaryFile, error, false, {}, temporary, {}}};
    }
    temporaries.push_back(temporary);
    turn.hold_temporary(fd);
    WriteEnd end = write_all(calls, fd, files[i].bytes);
    if (end.error == 0 && calls.fsync(fd) != 0) end.error = errno;
    const bool closed = calls.close(fd) == 0;
    if (end.error == 0 && !closed) end.error = errno;
    if (end.error != 0) {
      remove_from(0);
      return AtomicGroupFailure{i, {Step::kTemporaryFile, end.error, end.stalled, {}, temporary, {}}};
    }
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (calls.rename(temporaries[i].c_str(), resolved[i].c_str()) != 0) {
      const int error = errno;
      remove_from(i);
      return AtomicGroupFailure{i, {Step::kPlacing, error, false, {}, temporaries[i], {}}};
    }
  }
  std::vector<fs::path> flushed;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const fs::path folder = folder_of(resolved[i]);
    if (std::find(flushed.begin(), flushed.end(), folder) != flushed.end()) continue;
    flushed.push_back(folder);
    if (const int error = sync_folder(calls, resolved[i]); error != 0)
      return AtomicGroupFailure{i, {Step::kPlacing, error, false, {}, temporaries[i], {}}};
  }
  return std::nullopt;
}

}  // namespace vantorel::base
