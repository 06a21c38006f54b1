#include "core/document/files/file_access.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vantorel::core::document {
namespace {

std::string error_text(int error) { return std::strerror(error); }

const char* const kTooLarge = "the file is larger than 512 MB";

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

base::Result<std::vector<std::uint8_t>, std::string> read_file_capped(const std::filesystem::path& path, std::uint64_t cap) {
  // Opened without blocking, so that a FIFO does not hold the reader before
  // the regular-file test below refuses it.
  Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  if (file.fd < 0) return base::Err(error_text(errno));
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) return base::Err(error_text(errno));
  if (!S_ISREG(info.st_mode)) return base::Err(std::string("not a regular file"));
  if (static_cast<std::uint64_t>(info.st_size) > cap) return base::Err(std::string(kTooLarge));
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  std::uint8_t buffer[1 << 16];
  for (;;) {
    // The file may have grown since its size was read: never more than cap + 1.
    const std::uint64_t room = cap + 1 - bytes.size();
    const ssize_t got = ::read(file.fd, buffer, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, room)));
    if (got < 0) {
      if (errno == EINTR) continue;
      return base::Err(error_text(errno));
    }
    if (got == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + got);
    if (bytes.size() > cap) return base::Err(std::string(kTooLarge));
  }
  return bytes;
}

base::Result<regen::FileStamp, std::string> read_file_stamp(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return base::Err(error_text(errno));
  if (!S_ISREG(info.st_mode)) return base::Err(std::string("not a regular file"));
  regen::FileStamp stamp;
  stamp.size = static_cast<std::uint64_t>(info.st_size);
  if (info.st_mtim.tv_sec >= 0)
    stamp.modified_ns = static_cast<regen::Uint128>(info.st_mtim.tv_sec) * 1000000000u +
                        static_cast<regen::Uint128>(info.st_mtim.tv_nsec);
  return stamp;
}

regen::PartFiles make_part_files(const std::optional<std::filesystem::path>& part_path,
                                 std::map<std::string, regen::EmbeddedFile> embedded,
                                 std::shared_ptr<regen::ImportCache> imports) {
  regen::PartFiles files;
  if (part_path && part_path->has_filename()) files.folder = part_path->parent_path();
  files.embedded = std::move(embedded);
  files.imports = std::move(imports);
  files.read_stamp = read_file_stamp;
  files.read_file = [](const std::filesystem::path& path) -> base::Result<regen::Bytes, std::string> {
    auto bytes = read_file_capped(path);
    if (!bytes) return base::Err(bytes.error());
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes.value()));
  };
  return files;
}

}  // namespace vantorel::core::document
