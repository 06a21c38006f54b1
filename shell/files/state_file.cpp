#include "shell/files/state_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>

#include "base/atomic_file.hpp"

namespace vantorel::shell::files {
namespace {

// A name no other writer of the same file uses at the same time: the pid
// keeps processes apart, the random part the writes of one process.
std::filesystem::path temporary_name(const std::filesystem::path& target) {
  thread_local std::mt19937_64 random{std::random_device{}()};
  const std::uint64_t tag = random();
  char hex[17];
  static constexpr char kDigits[] = "0123456789abcdef";
  for (int i = 0; i < 16; ++i) hex[i] = kDigits[(tag >> (60 - 4 * i)) & 0xF];
  hex[16] = '\0';
  std::filesystem::path tmp = target;
  tmp += "." + std::to_string(::getpid()) + "-" + hex + ".tmp";
  return tmp;
}

bool write_all(int fd, std::string_view bytes, int& error) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string StateFileFailure::text(const std::filesystem::path& target) const {
  const std::filesystem::path& named = step == Step::kPlacing || temporary.empty() ? target : temporary;
  return named.string() + ": " + std::error_code(error, std::generic_category()).message();
}

std::optional<StateFileFailure> write_state_file(const std::filesystem::path& target, std::string_view bytes) {
  StateFileFailure failure;
  int fd = -1;
  // A clash with a name that exists (a planted file) is tried again under
  // another name; anything else fails at once.
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    failure.temporary = temporary_name(target);
    fd = ::open(failure.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    failure.error = errno;  // nothing was created, so nothing is removed
    return failure;
  }
  int error = 0;
  // The umask may have taken bits away, never added any: fchmod makes 0600 exact.
  bool ok = ::fchmod(fd, 0600) == 0 || ((error = errno), false);
  ok = ok && write_all(fd, bytes, error);
  ok = ok && (::fsync(fd) == 0 || ((error = errno), false));
  if (::close(fd) != 0 && ok) {
    error = errno;
    ok = false;
  }
  if (!ok) {
    ::unlink(failure.temporary.c_str());
    failure.error = error;
    return failure;
  }
  if (::rename(failure.temporary.c_str(), target.c_str()) != 0) {
    failure.error = errno;
    failure.step = StateFileFailure::Step::kPlacing;
    ::unlink(failure.temporary.c_str());
    return failure;
  }
  // The rename is durable once the folder's entry is on the disk.
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return std::nullopt;
}

std::optional<long> temporary_file_writer(std::string_view name) {
  constexpr std::string_view kEnd = ".tmp";
  if (!name.ends_with(kEnd)) return std::nullopt;
  std::string_view rest = name.substr(0, name.size() - kEnd.size());
  std::size_t hex = 0;
  while (hex < rest.size()) {
    const char c = rest[rest.size() - 1 - hex];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) break;
    ++hex;
  }
  if (hex >= rest.size()) return std::nullopt;
  const char separator = rest[rest.size() - 1 - hex];
  if (!((separator == '-' && hex == 16) || (separator == '.' && hex == 8))) return std::nullopt;
  rest.remove_suffix(hex + 1);
  std::size_t digits = 0;
  while (digits < rest.size() && rest[rest.size() - 1 - digits] >= '0' && rest[rest.size() - 1 - digits] <= '9') ++digits;
  // Writers spell their id without leading zeros.
  if (digits == 0 || digits > 10 || digits + 2 > rest.size() || rest[rest.size() - 1 - digits] != '.' ||
      rest[rest.size() - digits] == '0') {
    return std::nullopt;
  }
  long pid = 0;
  for (char c : rest.substr(rest.size() - digits)) pid = pid * 10 + (c - '0');
  return pid;
}

void remove_abandoned_state_temporaries(const std::filesystem::path& per_user_folder) {
  const auto remove_in = [](const std::filesystem::path& folder) {
    base::remove_abandoned_temporaries(folder, temporary_file_writer);
  };
  remove_in(per_user_folder);
  // Only real folders one level down: a link there leads out of the
  // program's folders.
  for (const char* owned : {"recovery", "bug-reports"}) {
    std::error_code error;
    const std::filesystem::path root = per_user_folder / owned;
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(root, error))) continue;
    for (std::filesystem::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
      std::error_code kind_error;
      if (it->is_directory(kind_error) && !it->is_symlink(kind_error)) remove_in(it->path());
    }
  }
}

}  // namespace vantorel::shell::files
