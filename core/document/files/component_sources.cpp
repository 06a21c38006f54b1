/*
 * Resolves the file paths that components refer to and builds strings that show whether such a
 * file has changed. source_file_stamp gives a cheap mark from modification time and size;
 * source_file_signature uses it to decide whether a cached content hash still holds, and reads the
 * file only when it does not. The cache is one process-wide map, whose mutex is held for lookup
 * and store but not during file access. Recorded import links add their own current stamps to the
 * signature.
 */
#include "core/document/files/component_sources.hpp"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "base/codec/siphash.hpp"
#include "base/json/json.hpp"
#include "core/document/files/file_access.hpp"
#include "core/document/files/part_file.hpp"
#include "core/part/checks/path_names.hpp"
#include "core/part/material/white_space.hpp"

namespace vantorel::core::document {
namespace {

namespace fs = std::filesystem;
namespace json = base::json;

// Nanosecond times since 1970 need more than 64 bits.
__extension__ typedef unsigned __int128 Wide;

// Digits come out lowest first and are put in front, so 105 grows as "5", "05", "105". Zero needs
// its own case because the loop would leave the text empty.
std::string decimal(Wide v) {
  if (v == 0) return "0";
  std::string out;
  while (v != 0) {
    out.insert(out.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  }
  return out;
}

// Fills from the right and keeps leading zeros, so the result has 16 digits whatever the value:
// 255 gives fourteen zeros and "ff".
std::string hex16(std::uint64_t v) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(16, '0');
  for (int i = 15; i >= 0; --i, v >>= 4) out[static_cast<std::size_t>(i)] = kDigits[v & 15];
  return out;
}

// Paths that name the same file by the same components (repeated
// separators and "." components aside) share one entry.
std::string cache_key(const fs::path& path) {
  std::string key;
  for (const fs::path& part : path) {
    const std::string& s = part.native();
    if (s.empty() || s == ".") continue;
    if (!key.empty() && key.back() != '/') key += '/';
    key += s;
  }
  return key;
}

// What one read of a file yielded. The hash and links hold only as long as the file's stamp equals
// `stamp`.
struct SignatureEntry {
  std::string stamp;
  std::vector<fs::path> linked;
  std::uint64_t hash = 0;
};

struct SignatureCache {
  std::mutex mutex;
  std::map<std::string, SignatureEntry> entries;
};

SignatureCache& signature_cache() {
  static SignatureCache cache;
  return cache;
}

// Only the length and the bytes go in, not the path or time: a file that is touched but not
// altered is read again yet hashes the same.
std::uint64_t content_hash(const std::vector<std::uint8_t>& bytes) {
  base::codec::SipHasher13 hasher;
  hasher.write_u64(bytes.size());
  hasher.write(bytes);
  return hasher.finish();
}

// The paths the part's import features link, resolved against its folder;
// a damaged file links nothing, an unresolvable path is skipped.
std::vector<fs::path> linked_paths(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::vector<fs::path> out;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // A file no part reader would take links nothing, and is not parsed whole.
  if (count_json_values(text, kMaxPartFileValues) > kMaxPartFileValues) return out;
  auto root = json::parse(text);
  if (!root || !root.value().is_object()) return out;
  const json::Value* features = root.value().find("features");
  if (features == nullptr || !features->is_array()) return out;
  std::optional<fs::path> folder;
  if (path.has_parent_path()) folder = path.parent_path();
  for (const json::Value& feature : features->as_array()) {
    const json::Value* type = feature.find("type");
    if (type == nullptr || !type->is_string() || type->as_string() != "import") continue;
    const json::Value* source = feature.find("source");
    const json::Value* linked = source != nullptr && source->is_object() ? source->find("path") : nullptr;
    if (linked == nullptr || !linked->is_string()) continue;
    if (auto resolved = resolve_source_path(linked->as_string(), folder)) out.push_back(std::move(resolved).value());
  }
  return out;
}

}  // namespace

// White space is trimmed only to detect an empty path; otherwise the text is used as given, spaces
// included. An absolute path ignores `folder`, and a relative one without a folder is an error.
base::Result<fs::path, std::string> resolve_source_path(std::string_view path, const std::optional<fs::path>& folder) {
  if (part::trim_white_space(path).empty()) return base::Err(std::string("empty file path"));
  const fs::path given(path);
  if (given.is_absolute()) return given;
  if (folder) return *folder / given;
  return base::Err("relative path '" + std::string(path) +
                   "' needs a saved assembly (save it first, or use an absolute path)");
}

// Looks at the name only, not the content. Letters are lowered by ASCII range, independent of
// locale, so "A.STEP" and "a.Stp" both match.
bool is_step_path(const fs::path& path) {
  const auto name = part::path_file_name(path.native());
  if (!name) return false;
  const auto extension = part::file_stem_and_extension(*name).second;
  if (!extension) return false;
  std::string lower(*extension);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower == "stp" || lower == "step";
}

// The form is time, colon, size: 1500 ns and 42 bytes give "1500:42".
base::Result<std::string, std::string> source_file_stamp(const fs::path& path) {
  auto stamp = read_file_stamp(path);
  if (!stamp) {
    // The error arrives as text, so a missing file is recognised by comparing it with the system's
    // own message for ENOENT.
    if (stamp.error() == std::strerror(ENOENT)) return base::Err("file not found: " + path.string());
    return base::Err("cannot read " + path.string() + ": " + stamp.error());
  }
  return decimal(stamp.value().modified_ns) + ":" + std::to_string(stamp.value().size);
}

base::Result<std::string, std::string> source_file_signature(const fs::path& path, bool follow_imports) {
  // The stamp is taken before the content is read. If the file changes in between, the entry
  // carries the older stamp, and the next call sees a mismatch and reads again.
  auto stamp = source_file_stamp(path);
  if (!stamp) return base::Err(std::move(stamp).error());
  const std::string key = cache_key(path);
  SignatureCache& cache = signature_cache();
  std::optional<SignatureEntry> entry;
  {
    std::lock_guard lock(cache.mutex);
    const auto found = cache.entries.find(key);
    // Copied out, so that the entry can be used after the lock is released while another thread
    // replaces the stored one.
    if (found != cache.entries.end() && found->second.stamp == stamp.value()) entry = found->second;
  }
  if (!entry) {
    // Read and hashed outside the lock: two threads that miss on one path
    // both read it, and the later store wins with the same result.
    auto bytes = read_file_capped(path);
    if (!bytes) return base::Err("cannot read " + path.string() + ": " + bytes.error());
    entry = SignatureEntry{stamp.value(), follow_imports ? linked_paths(path, bytes.value()) : std::vector<fs::path>{},
                           content_hash(bytes.value())};
    std::lock_guard lock(cache.mutex);
    cache.entries.insert_or_assign(key, *entry);
  }
  std::string signature = hex16(entry->hash);
  // Links are stamped on every call, also on a cache hit, so a changed import alters the signature
  // without the part being read again. One that cannot be stamped adds "+missing" instead of
  // failing the call.
  for (const fs::path& linked : entry->linked) {
    auto linked_stamp = source_file_stamp(linked);
    signature += '+';
    signature += linked_stamp ? linked_stamp.value() : std::string("missing");
  }
  return signature;
}

}  // namespace vantorel::core::document
