/*
 * Reads configuration text whole and replaces it by way of a temporary file and a rename. A write
 * goes in a fixed order: follow a link to its target, make sure the parent folder exists, copy the
 * old file aside, write and sync the new text beside the target, then rename. Any of these steps
 * can fail and return before the target has changed, so the rename is the one moment at which it
 * does. Nothing is shared between calls, and errors travel back as text built from errno.
 */
#include "shell/clients/config_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <system_error>

#include "base/utf8.hpp"
#include "shell/clients/limits.hpp"

namespace vantorel::shell::clients {

namespace fs = std::filesystem;

namespace {

std::string errno_text(int e) { return std::generic_category().message(e); }

class Fd {
 public:
  // Takes ownership of the descriptor; a negative number stands for a failed open and is never
  // closed. Copying is deleted because two owners would close the same number twice, the second
  // time perhaps hitting a descriptor opened in between.
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Leaves -1 behind so the destructor does nothing. replace_through needs this to call close
  // itself and see its result.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

bool is_folder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

}  // namespace

bool entry_exists(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

base::Result<std::optional<std::string>, std::string> read_config_text(const fs::path& path) {
  const auto refuse = [&](const std::string& why) {
    return base::Err("cannot read " + path.string() + ": " + why);
  };
  // Not blocking: a FIFO (or a device) at the path must be refused below,
  // not waited on for a writer that never comes.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) {
    // A missing file is a result, not an error: the empty optional differs from an optional
    // holding "", which is what an empty file gives.
    if (errno == ENOENT) return std::optional<std::string>();
    return refuse(errno_text(errno));
  }
  struct stat st {};
  // The type is checked on the open descriptor rather than the path, so the file examined is the
  // file read even if the path is replaced meanwhile.
  if (::fstat(fd.get(), &st) != 0) return refuse(errno_text(errno));
  if (S_ISDIR(st.st_mode)) return refuse(errno_text(EISDIR));
  if (!S_ISREG(st.st_mode)) return refuse("not a regular file");
  // O_NONBLOCK was wanted only for the open; clearing it makes the reads below ordinary blocking
  // ones.
  if (::fcntl(fd.get(), F_SETFL, 0) != 0) return refuse(errno_text(errno));
  std::string text;
  char buffer[65536];
  while (true) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return refuse(errno_text(errno));
    }
    if (got == 0) break;
    // Counts the bytes received instead of relying on st_size, so a file that grows during the
    // read is stopped too. A file of exactly the limit passes.
    if (text.size() + static_cast<std::size_t>(got) > kMaxConfigFileBytes) {
      return refuse("the file is larger than 16 MiB");
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
  if (!base::is_valid_utf8(text)) return refuse("stream did not contain valid UTF-8");
  return std::optional<std::string>(std::move(text));
}

std::string backup_stamp(std::chrono::system_clock::time_point t) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(t);
  if (seconds < 0) seconds = 0;
  std::tm tm{};
  ::gmtime_r(&seconds, &tm);
  char out[32];
  // tm_year counts from 1900 and tm_mon from 0: 5 March 2024, 07:08:09 UTC has tm_year 124 and
  // tm_mon 2, and gives "20240305-070809".
  std::snprintf(out, sizeof out, "%04d%02d%02d-%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return out;
}

namespace {

base::Result<fs::path, std::string> resolve_target(const fs::path& path) {
  struct stat st {};
  // A path that does not exist yet is returned as it is, so a new file can be created there. A
  // link whose target is missing fails in realpath below and becomes an error.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) return base::Err(path.string() + ": " + errno_text(errno));
  return fs::path(real.get());
}

base::Result<void, std::string> ensure_parent(const fs::path& target) {
  const fs::path parent = target.parent_path();
  if (parent.empty() || target.filename().empty())
    return base::Err(target.string() + " has no parent folder");
  if (is_folder(parent)) return {};
  // Only the last folder may be missing. For /home/u/.cursor/mcp.json, .cursor is created if
  // /home/u exists; if /home/u is missing too, the call fails.
  const fs::path grand = parent.parent_path();
  if (grand.empty() || grand == parent) return base::Err(parent.string() + " has no parent folder");
  if (!is_folder(grand)) return base::Err(grand.string() + " does not exist");
  // EEXIST is accepted because another process may create the folder between the check above and
  // this call.
  if (::mkdir(parent.c_str(), 0777) != 0 && errno != EEXIST) {
    return base::Err("cannot create " + parent.string() + ": " + errno_text(errno));
  }
  return {};
}

base::Result<fs::path, std::string> make_backup(const fs::path& target,
                                                std::chrono::system_clock::time_point started) {
  const std::string base_name = target.string() + ".backup-" + backup_stamp(started);
  fs::path backup = base_name;
  // The first name carries no number, so a second backup within the same second ends in "-2" and a
  // third in "-3".
  for (int n = 2; entry_exists(backup); ++n) backup = base_name + "-" + std::to_string(n);
  std::error_code ec;
  // copy_file gives the copy the target's permission bits.
  if (!fs::copy_file(target, backup, fs::copy_options::none, ec)) {
    return base::Err("cannot back up " + target.string() + " to " + backup.string() + ": " +
                     ec.message());
  }
  return backup;
}

// Writes `text` to `temp` and renames it over `target`; errno-style reason
// on failure (the caller removes the temporary file).
std::optional<std::string> replace_through(const fs::path& temp, const fs::path& target,
                                           const std::string& text, std::optional<mode_t> mode) {
  // Created fresh: a leftover (or a link of any kind planted there) goes
  // first, and the exclusive create never writes through one put back.
  ::unlink(temp.c_str());
  Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (fd.get() < 0) return errno_text(errno);
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t put = ::write(fd.get(), text.data() + done, text.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno_text(errno);
    }
    // write may take fewer bytes than offered; the next round continues from here.
    done += static_cast<std::size_t>(put);
  }
  // Must come before the rename: otherwise a crash could leave the target's name on a file whose
  // data never reached the disk.
  if (::fsync(fd.get()) != 0) return errno_text(errno);
  // fchmod ignores the umask, so the old bits arrive exactly. With no old file, the mode from the
  // create above stays.
  if (mode && ::fchmod(fd.get(), *mode) != 0) return errno_text(errno);
  // Closed by hand because close can still report a write error, which the destructor would drop.
  if (::close(fd.release()) != 0) return errno_text(errno);
  if (::rename(temp.c_str(), target.c_str()) != 0) return errno_text(errno);
  return std::nullopt;
}

}  // namespace

base::Result<WriteOutcome, std::string> write_client_config(
    const fs::path& path, const std::string& text, std::chrono::system_clock::time_point started) {
  auto target = resolve_target(path);
  if (!target) return base::Err(std::move(target).error());
  if (auto parent = ensure_parent(*target); !parent) return base::Err(std::move(parent).error());

  WriteOutcome outcome;
  std::optional<mode_t> mode;
  if (entry_exists(*target)) {
    struct stat st {};
    // The mask drops the file type and keeps the permission, set-id and sticky bits.
    if (::stat(target->c_str(), &st) == 0) mode = st.st_mode & 07777;
    auto backup = make_backup(*target, started);
    if (!backup) return base::Err(std::move(backup).error());
    outcome.backup = std::move(*backup);
  }

  // The temporary file sits in the target's own folder because rename cannot cross file systems.
  // For mcp.json and process 42 it is ".mcp.json.vantorel-42.tmp".
  const fs::path temp = target->parent_path() / ("." + target->filename().string() + ".vantorel-" +
                                                 std::to_string(::getpid()) + ".tmp");
  if (auto failure = replace_through(temp, *target, text, mode)) {
    ::unlink(temp.c_str());
    return base::Err("cannot write " + target->string() + ": " + *failure);
  }
  // The rename is durable only once the folder's entry is on the disk.
  Fd folder(::open(target->parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) ::fsync(folder.get());
  return outcome;
}

}  // namespace vantorel::shell::clients
