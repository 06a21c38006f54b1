/*
 * Unpacks a gzip tar into a fresh staging folder and swaps that folder for the installed one.
 * install_package calls unpack_package, which opens the archive and hands it to unpack_into; that
 * loop checks one header at a time and lets write_entry read the entry's data from the same handle
 * before the next header is asked for. Paths are walked component by component from the staging
 * folder's descriptor, and one byte count runs across the entries. Errors travel up as text, and
 * unpack_package removes the staging folder when unpacking fails.
 */
#include "shell/update/package.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "shell/update/limits.hpp"

namespace vantorel::shell::update {

namespace fs = std::filesystem;

namespace {

using ArchivePtr = std::unique_ptr<archive, int (*)(archive*)>;

std::string errno_text() { return std::strerror(errno); }

// Opens (creating) each folder of `relative` below the staging folder's
// descriptor and returns the descriptor of the last one. Every component
// was made by this unpacking, so none is a link; O_NOFOLLOW keeps it so.
int open_parent(int root, const std::vector<std::string>& parts, std::size_t count, std::string& error) {
  // The duplicate lets the loop close each folder as it steps down while `root` stays open for the
  // next entry. With `count` 0 the caller gets the staging folder itself, under a descriptor of
  // its own.
  int dir = ::dup(root);
  for (std::size_t i = 0; i < count && dir >= 0; ++i) {
    // EEXIST is normal here: "bin" may have been made by its own entry or as the parent of an
    // earlier file. If the name is a file, the O_DIRECTORY open below fails.
    if (::mkdirat(dir, parts[i].c_str(), 0755) != 0 && errno != EEXIST) {
      error = "cannot create " + parts[i] + ": " + errno_text();
      ::close(dir);
      return -1;
    }
    const int next = ::openat(dir, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) error = "cannot open folder " + parts[i] + ": " + errno_text();
    ::close(dir);
    dir = next;
  }
  return dir;
}

std::vector<std::string> components(std::string_view name) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  // `<=` covers a trailing slash: after "bin/" `from` is 4, the size, so the last part is empty
  // and dropped, and the missing slash ends the loop.
  while (from <= name.size()) {
    const std::size_t slash = name.find('/', from);
    const std::string_view part = name.substr(from, slash == std::string_view::npos ? std::string_view::npos : slash - from);
    // "./bin/x" is what a tar made of a folder holds: "." names no folder.
    if (!part.empty() && part != ".") parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    from = slash + 1;
  }
  return parts;
}

base::Result<void, std::string> write_entry(archive* a, int root, const std::string& name, mode_t mode, bool is_dir,
                                            std::uint64_t& unpacked) {
  const std::vector<std::string> parts = components(name);
  std::string error;
  if (is_dir) {
    const int dir = open_parent(root, parts, parts.size(), error);
    if (dir < 0) return base::Err(error);
    ::close(dir);
    return {};
  }
  // "./" passes the name check but has no components. As a folder it means the staging folder
  // itself; as a file it must stop here, since parts.back() needs an element.
  if (parts.empty()) return base::Err("the package holds a file without a name: \"" + name + "\"");
  const int parent = open_parent(root, parts, parts.size() - 1, error);
  if (parent < 0) return base::Err(error);
  // Permission bits only: no set-id or sticky bits from a package.
  const int fd = ::openat(parent, parts.back().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          (mode & 0777) | 0600);
  ::close(parent);
  // O_EXCL brings a repeated file name here, so the earlier entry is not overwritten. The added
  // 0600 keeps the owner able to read and write: a package mode of 0444 asks for 0644.
  if (fd < 0) return base::Err("cannot create " + name + ": " + errno_text());
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const la_ssize_t n = archive_read_data(a, buffer.data(), buffer.size());
    if (n == 0) break;
    if (n < 0) {
      ::close(fd);
      return base::Err("the package is damaged: " + std::string(archive_error_string(a) ? archive_error_string(a) : "read error"));
    }
    unpacked += static_cast<std::uint64_t>(n);
    // Counts the bytes really read, over all entries so far, and refuses before the block is
    // written.
    if (unpacked > kMaxUnpackedBytes) {
      ::close(fd);
      return base::Err(std::string("the package unpacks to more than 4 GiB"));
    }
    for (la_ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(fd, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        const std::string reason = errno_text();
        ::close(fd);
        return base::Err("cannot write " + name + ": " + reason);
      }
      done += w;
    }
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) return base::Err("cannot write " + name + ": " + errno_text());
  return {};
}

base::Result<void, std::string> unpack_into(archive* a, int root) {
  std::size_t entries = 0;
  std::uint64_t unpacked = 0;
  for (;;) {
    archive_entry* entry = nullptr;
    const int r = archive_read_next_header(a, &entry);
    if (r == ARCHIVE_EOF) return {};
    if (r != ARCHIVE_OK) {
      return base::Err("the package is damaged: " + std::string(archive_error_string(a) ? archive_error_string(a) : "bad header"));
    }
    if (++entries > kMaxPackageEntries) return base::Err(std::string("the package holds more than 100000 entries"));
    const char* raw_name = archive_entry_pathname(entry);
    const std::string name = raw_name ? raw_name : "";
    if (!is_safe_entry_name(name)) return base::Err("the package holds the unsafe name \"" + name + "\"");
    const mode_t type = archive_entry_filetype(entry);
    // A hard link can carry the type of a regular file, so the type alone does not tell; the link
    // targets are checked as well.
    if (archive_entry_hardlink(entry) != nullptr || archive_entry_symlink(entry) != nullptr ||
        (type != AE_IFREG && type != AE_IFDIR)) {
      return base::Err("the package holds " + name + ", which is neither a file nor a folder");
    }
    if (archive_entry_size_is_set(entry) && static_cast<std::uint64_t>(archive_entry_size(entry)) > kMaxUnpackedBytes) {
      return base::Err("the package's entry " + name + " is larger than 4 GiB");
    }
    auto written = write_entry(a, root, name, archive_entry_perm(entry), type == AE_IFDIR, unpacked);
    if (!written) return written;
  }
}

std::string random_suffix() {
  std::random_device device;
  std::uniform_int_distribution<unsigned> digit(0, 35);
  std::string s;
  for (int i = 0; i < 10; ++i) s += "0123456789abcdefghijklmnopqrstuvwxyz"[digit(device)];
  return s;
}

}  // namespace

// Splits with the same components() as write_entry, so the check and the write see the same parts.
// "a..b" passes, "bin/../x" does not.
bool is_safe_entry_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxEntryNameBytes || name.front() == '/') return false;
  if (name.find('\0') != std::string_view::npos) return false;
  const std::vector<std::string> parts = components(name);
  for (const std::string& part : parts) {
    if (part == "..") return false;
  }
  return true;
}

base::Result<void, std::string> unpack_package(const fs::path& package, const fs::path& staging) {
  // mkdir fails on an existing folder, and this return skips the cleanup below, so a folder this
  // call did not make is left alone.
  if (::mkdir(staging.c_str(), 0755) != 0) return base::Err("cannot create " + staging.string() + ": " + errno_text());
  const int root = ::open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  ArchivePtr a(archive_read_new(), archive_read_free);
  base::Result<void, std::string> done = {};
  if (root < 0) {
    done = base::Err("cannot open " + staging.string() + ": " + errno_text());
  } else {
    archive_read_support_filter_gzip(a.get());
    archive_read_support_format_tar(a.get());
    if (archive_read_open_filename(a.get(), package.c_str(), 1 << 16) != ARCHIVE_OK) {
      done = base::Err("the package is not a gzip tar: " +
                       std::string(archive_error_string(a.get()) ? archive_error_string(a.get()) : "unreadable"));
    } else {
      done = unpack_into(a.get(), root);
    }
    ::close(root);
  }
  if (!done) {
    std::error_code ignored;
    fs::remove_all(staging, ignored);
  }
  return done;
}

base::Result<void, std::string> install_package(const fs::path& package, const fs::path& install,
                                                const fs::path& program) {
  const fs::path folder = install.parent_path();
  const std::string base = install.filename().string();
  const std::string suffix = random_suffix();
  const fs::path staging = folder / ("." + base + ".staging-" + suffix);
  const fs::path backup = folder / ("." + base + ".previous-" + suffix);
  if (auto unpacked = unpack_package(package, staging); !unpacked) return unpacked;
  std::error_code ignored;
  if (!program.empty()) {
    struct stat st {};
    const fs::path unpacked_program = staging / program;
    // Looks in the staging folder while `install` is still in place. The execute bit comes from
    // the package's own mode, which write_entry passes to openat.
    if (::lstat(unpacked_program.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_IXUSR) == 0) {
      fs::remove_all(staging, ignored);
      return base::Err("the package holds no program " + program.string());
    }
  }
  // The old folder must go first: rename cannot replace a folder that is not empty.
  if (::rename(install.c_str(), backup.c_str()) != 0) {
    const std::string reason = errno_text();
    fs::remove_all(staging, ignored);
    return base::Err("cannot move " + install.string() + " aside: " + reason);
  }
  if (::rename(staging.c_str(), install.c_str()) != 0) {
    const std::string reason = errno_text();
    ::rename(backup.c_str(), install.c_str());
    fs::remove_all(staging, ignored);
    return base::Err("cannot move the new program into " + install.string() + ": " + reason);
  }
  // The new program is in place by now, so a backup that cannot be removed does not turn the
  // install into a failure.
  fs::remove_all(backup, ignored);
  return {};
}

}  // namespace vantorel::shell::update
