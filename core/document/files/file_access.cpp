/*
 * Reads regular files under a size cap, either into memory or through a SHA-256 stream, and takes
 * their stamps. Both kinds of read share one loop that opens, checks and reads the file in pieces,
 * so they refuse the same files with the same texts. The stamp and whole-file readers are then
 * handed to a part's regeneration as callbacks, together with its folder, stored files and import
 * cache.
 */
#include "core/document/files/file_access.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <span>

namespace vantorel::core::document {
namespace {

std::string error_text(int error) { return std::strerror(error); }

// read_input_file compares against this exact sentence to choose its error code, so the two must
// change together. It names 512 MB whatever cap the caller passed.
const char* const kTooLarge = "the file is larger than 512 MB";

// Closes the descriptor on every return path; a negative value stands for a failed open and is
// left alone.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

namespace {

// Calls `take` with each piece of the regular file at `path`, at most cap
// bytes in all (the file may grow while it is read): the I/O error's text,
// "not a regular file" or kTooLarge otherwise. `size` learns the size the
// file had when it was opened.
template <class Take>
base::Result<void, std::string> read_pieces(const std::filesystem::path& path, std::uint64_t cap,
                                            const std::function<void(std::uint64_t)>& size,
                                            Take&& take) {
  // Opened without blocking, so that a FIFO does not hold the reader before
  // the regular-file test below refuses it.
  Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  if (file.fd < 0) return base::Err(error_text(errno));
  struct stat info {};
  // Asks the open descriptor and not the path, so the checks below hold for the very file being
  // read even if the path is replaced meanwhile.
  if (::fstat(file.fd, &info) != 0) return base::Err(error_text(errno));
  if (!S_ISREG(info.st_mode)) return base::Err(std::string("not a regular file"));
  if (static_cast<std::uint64_t>(info.st_size) > cap) return base::Err(std::string(kTooLarge));
  // The callback may be empty, as it is when hashing.
  if (size) size(static_cast<std::uint64_t>(info.st_size));
  std::uint8_t buffer[1 << 16];
  std::uint64_t total = 0;
  for (;;) {
    // Leaves room for one byte beyond the cap so that growth shows. With cap 100 and 100 bytes
    // read, room is 1: a read of 0 ends the file normally, while one more byte makes total 101 and
    // is refused. As total never passes the cap here, room is at least 1 and a read of 0 does mean
    // the end.
    const std::uint64_t room = cap + 1 - total;
    const ssize_t got = ::read(file.fd, buffer, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, room)));
    if (got < 0) {
      // A signal interrupted the read before any byte arrived, so it is simply tried again.
      if (errno == EINTR) continue;
      return base::Err(error_text(errno));
    }
    if (got == 0) return {};
    total += static_cast<std::uint64_t>(got);
    if (total > cap) return base::Err(std::string(kTooLarge));
    // Earlier pieces have already been handed over if a later read fails, so callers must drop
    // what they gathered on an error.
    take(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(got)));
  }
}

}  // namespace

base::Result<std::vector<std::uint8_t>, std::string> read_file_capped(
    const std::filesystem::path& path, std::uint64_t cap) {
  std::vector<std::uint8_t> bytes;
  // The size at opening only serves to reserve memory; the vector's length comes from the bytes
  // actually read.
  auto read = read_pieces(
      path, cap, [&](std::uint64_t size) { bytes.reserve(static_cast<std::size_t>(size)); },
      [&](std::span<const std::uint8_t> piece) {
        bytes.insert(bytes.end(), piece.begin(), piece.end());
      });
  if (!read) return base::Err(std::move(read).error());
  return bytes;
}

base::Result<base::codec::Sha256Digest, std::string> hash_file_capped(
    const std::filesystem::path& path, std::uint64_t cap) {
  base::codec::Sha256Stream stream;
  auto read =
      read_pieces(path, cap, {}, [&](std::span<const std::uint8_t> piece) { stream.add(piece); });
  if (!read) return base::Err(std::move(read).error());
  return stream.finish();
}

base::Result<regen::FileStamp, std::string> read_file_stamp(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return base::Err(error_text(errno));
  if (!S_ISREG(info.st_mode)) return base::Err(std::string("not a regular file"));
  regen::FileStamp stamp;
  stamp.size = static_cast<std::uint64_t>(info.st_size);
  // Seconds are widened before multiplying: 1700000000 s and 5 ns give 1700000000000000005. A time
  // before 1970 skips this and leaves the stamp's initial value.
  if (info.st_mtim.tv_sec >= 0)
    stamp.modified_ns = static_cast<regen::Uint128>(info.st_mtim.tv_sec) * 1000000000u +
                        static_cast<regen::Uint128>(info.st_mtim.tv_nsec);
  return stamp;
}

regen::PartFiles make_part_files(const std::optional<std::filesystem::path>& part_path,
                                 std::map<std::string, regen::EmbeddedFile> embedded,
                                 std::shared_ptr<regen::ImportCache> imports) {
  regen::PartFiles files;
  // "p.vtpt" gives an empty folder that is still set, unlike a part without a path, which has no
  // folder. A path ending in a separator names no file and leaves it unset too.
  if (part_path && part_path->has_filename()) files.folder = part_path->parent_path();
  files.embedded = std::move(embedded);
  files.imports = std::move(imports);
  files.read_stamp = read_file_stamp;
  files.read_file = [](const std::filesystem::path& path) -> base::Result<regen::Bytes, std::string> {
    auto bytes = read_file_capped(path);
    if (!bytes) return base::Err(bytes.error());
    // The bytes are moved into shared, read-only storage, so passing them on doesn't copy the
    // file.
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes.value()));
  };
  return files;
}

}  // namespace vantorel::core::document
