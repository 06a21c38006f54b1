#pragma once
// SavedFile: what a save answers about one written file: its full path,
// the revision written, the byte count and the SHA-256 of those bytes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantorel::core::document {

struct SavedFile {
  std::string path;  // full path, invalid text sequences replaced by U+FFFD
  std::optional<std::uint64_t> revision;
  std::optional<std::uint64_t> bytes;
  std::optional<std::string> sha256;  // 64 lower-case hex digits

  // The record of `bytes` just written to `path` (joined onto the current
  // folder when relative and the folder is known).
  static SavedFile of_written(std::string_view path, std::optional<std::uint64_t> revision, std::string_view bytes);

  bool operator==(const SavedFile&) const = default;
};

// `bytes` as text: each maximal ill-formed UTF-8 subsequence becomes one
// U+FFFD, the rest is kept.
std::string text_lossy(std::string_view bytes);

}  // namespace vantorel::core::document
