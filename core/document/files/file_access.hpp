#pragma once
// Reading whole files with the one size limit of the document core, file
// stamps, and the file context a part's regeneration reads its linked and
// stored files through.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/codec/sha256.hpp"
#include "base/result.hpp"
#include "core/regen/imports/part_files.hpp"

namespace vantorel::core::document {

// Every document and input file the core reads is at most this large.
inline constexpr std::uint64_t kMaxFileBytes = 536870912;

// The whole file, or the I/O error's text; a file above kMaxFileBytes (by
// its size or by the bytes actually read) is "the file is larger than 512
// MB". Only regular files are read ("not a regular file"), so a device or a
// pipe cannot make a read endless.
base::Result<std::vector<std::uint8_t>, std::string> read_file_capped(const std::filesystem::path& path,
                                                                      std::uint64_t cap = kMaxFileBytes);

// The SHA-256 of a regular file's bytes, read through a fixed buffer (a
// file at the cap costs no more memory than a small one), with the
// refusals of read_file_capped.
base::Result<base::codec::Sha256Digest, std::string> hash_file_capped(
    const std::filesystem::path& path, std::uint64_t cap = kMaxFileBytes);

// A regular file's size and last-write time.
base::Result<regen::FileStamp, std::string> read_file_stamp(const std::filesystem::path& path);

// The file context of a part at `part_path` (none: never saved): its folder,
// a copy of its stored files, the shared import cache and the file access
// above.
regen::PartFiles make_part_files(const std::optional<std::filesystem::path>& part_path,
                                 std::map<std::string, regen::EmbeddedFile> embedded,
                                 std::shared_ptr<regen::ImportCache> imports);

}  // namespace vantorel::core::document
