/*
 * Builds the record of a write from the path and the bytes in memory; the file itself is not read
 * back.
 */
#include "core/document/io/saved_file.hpp"

#include <filesystem>
#include <system_error>

#include "base/codec/sha256.hpp"
#include "base/utf8.hpp"

namespace vantorel::core::document {

std::string text_lossy(std::string_view bytes) { return base::lossy_utf8(bytes); }

SavedFile SavedFile::of_written(std::string_view path, std::optional<std::uint64_t> revision, std::string_view bytes) {
  std::filesystem::path full(path);
  if (!full.is_absolute()) {
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    // When the current folder cannot be found, the path stays relative instead of throwing, so the
    // caller still gets a record.
    if (!error) full = here / full;
  }
  SavedFile saved;
  saved.path = text_lossy(full.string());
  saved.revision = revision;
  saved.bytes = bytes.size();
  saved.sha256 = base::codec::sha256_hex(bytes);
  return saved;
}

}  // namespace vantorel::core::document
