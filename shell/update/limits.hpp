#pragma once
// Bounds of what the update service reads from outside: the manifest, the
// signature, the package and the files inside it, and update-state.json.
#include <cstddef>
#include <cstdint>

namespace vantorel::shell::update {

// A manifest names a version, notes and a few addresses: far below this.
inline constexpr std::size_t kMaxManifestBytes = std::size_t{1} << 20;
// A minisign signature file is about 300 bytes of base64 and comments.
inline constexpr std::size_t kMaxSignatureBytes = 4096;
// The packaged program with its page and libraries is some hundred MiB.
inline constexpr std::uint64_t kMaxPackageBytes = std::uint64_t{1} << 30;
// Unpacked, the package may grow by what gzip saved; the program folder
// holds a few thousand files.
inline constexpr std::uint64_t kMaxUnpackedBytes = std::uint64_t{4} << 30;
inline constexpr std::size_t kMaxPackageEntries = 100'000;
inline constexpr std::size_t kMaxEntryNameBytes = 4096;
// update-state.json holds one number.
inline constexpr std::size_t kMaxStateFileBytes = 4096;

}  // namespace vantorel::shell::update
