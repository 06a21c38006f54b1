#pragma once
// The file context of one part: its folder, the files stored inside the part
// file, the shared import cache, and the file access that the document layer
// lends (regeneration itself opens no file).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "core/regen/imports/import_cache.hpp"

namespace vantorel::core::regen {

using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// One file stored inside the part file (imported STEP data), under its id.
struct EmbeddedFile {
  std::string name;
  Bytes data;
};

// Nanosecond times since 1970 outgrow 64 bits in the year 2554.
__extension__ using Uint128 = unsigned __int128;

// A file's size and last-write time in nanoseconds since 1970 (0 before it).
struct FileStamp {
  std::uint64_t size = 0;
  Uint128 modified_ns = 0;
};

struct PartFiles {
  // The folder of the part file: none for a part without a path; an empty
  // path when the part's path has no folder component.
  std::optional<std::filesystem::path> folder;
  std::map<std::string, EmbeddedFile> embedded;
  std::shared_ptr<ImportCache> imports;

  // File access: the stamp of a file and its whole bytes (capped), or the
  // I/O error's text. Unset, every file is unreadable.
  std::function<base::Result<FileStamp, std::string>(const std::filesystem::path&)> read_stamp;
  std::function<base::Result<Bytes, std::string>(const std::filesystem::path&)> read_file;
};

}  // namespace vantorel::core::regen
