#pragma once
// The interface's files carried inside the program.
//
// The build compresses every file of the interface's output folder with
// brotli into a table sorted by path (paths are "/" and the file's path in
// that folder), next to the content-security hashes the window needs when it
// serves a page: the hash of the host script that the window injects into
// every page, and per HTML page the hashes of its inline scripts. Nothing is
// added or removed at run time.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace vantorel::apps::desktop::config {

struct AssetEntry {
  std::string_view path;
  std::span<const std::uint8_t> stored;  // one brotli stream
  std::uint64_t served_size = 0;         // bytes after decompression
};

struct PageHashes {
  std::string_view path;
  std::span<const std::string_view> script_hashes;  // "'sha256-<base64>'" each
};

struct AssetTable {
  std::span<const AssetEntry> entries;                     // sorted by path
  std::span<const std::string_view> global_script_hashes;  // of the injected host script
  std::span<const PageHashes> page_hashes;                 // sorted by path
};

// The table built from the interface's output folder; defined by the
// generated table library the program links.
const AssetTable& embedded_assets();

struct Asset {
  const AssetEntry* entry = nullptr;
  std::string_view mime_type;
};

// Size of the pieces in which an asset is decompressed when served.
inline constexpr std::size_t kAssetPieceSize = 4096;

// The asset at exactly `path`; "/" stands for "/index.html". Paths are
// compared byte for byte: no query, fragment, case folding or "..".
std::optional<Asset> find_asset(const AssetTable& table, std::string_view path);

// The type served for a path, by its extension.
std::string_view mime_type_for(std::string_view path);

// Decompresses the asset and hands its bytes over in pieces of 4096 bytes
// (the last one shorter); an entry that does not decompress to exactly its
// served size is an error naming its path.
base::Result<std::uint64_t, std::string> serve_asset(const AssetEntry& entry,
                                                     const std::function<void(std::span<const std::uint8_t>)>& piece);

// The whole decompressed asset.
base::Result<std::string, std::string> asset_text(const AssetEntry& entry);

// The policy a page is served under: the configured policy extended with a
// script-src of the page itself, the global script hashes and the page's
// inline script hashes.
std::string served_policy(const AssetTable& table, std::string_view policy, std::string_view page_path);

}  // namespace vantorel::apps::desktop::config
