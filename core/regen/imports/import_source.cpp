/*
 * Turns an import source, either a file embedded in the part or a path, into bytes with a display
 * name and a cache key. Paths go through resolve_import_path, which accepts STEP names and holds
 * relative paths to the part's folder; reading then uses the callbacks in PartFiles.
 * linked_file_stamp and linked_file_summary describe a linked file by its stamp and by its
 * content. Failures come back as message texts.
 */
#include "core/regen/imports/import_source.hpp"

#include <system_error>

#include "base/utf8.hpp"
#include "core/part/checks/path_names.hpp"
#include "core/part/material/white_space.hpp"
#include "core/regen/imports/step_content_key.hpp"

namespace vantorel::core::regen {
namespace {

namespace fs = std::filesystem;

bool is_step_name(std::string_view path) {
  const auto name = part::path_file_name(path);
  if (!name) return false;
  const auto extension = part::file_stem_and_extension(*name).second;
  // The longest accepted extension has four letters, so longer ones are refused before they are
  // copied and lowered.
  if (!extension || !base::is_valid_utf8(*extension) || extension->size() > 4) return false;
  std::string lower(*extension);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower == "step" || lower == "stp";
}

std::string not_step(std::string_view text) {
  return "source path '" + std::string(text) + "' is not a STEP file (only .step and .stp files can be imported)";
}

std::string outside(std::string_view text) {
  return "relative source path '" + std::string(text) + "' points outside the part's folder; use an absolute path";
}

// Resolves symbolic links and dots, which needs an existing file; a missing one gives an empty
// result instead of an exception.
std::optional<fs::path> canonical_form(const fs::path& p) {
  std::error_code error;
  fs::path c = fs::canonical(p, error);
  if (error) return std::nullopt;
  return c;
}

// Component-wise: /a/bc does not lie inside /a/b.
bool lies_inside(const fs::path& inner, const fs::path& folder) {
  auto i = inner.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++i) {
    if (f->empty()) continue;  // a trailing separator of the folder
    // Running out of components means inner is a parent of the folder. A path equal to the folder
    // counts as inside.
    if (i == inner.end() || *i != *f) return false;
  }
  return true;
}

// std::to_string has no overload for 128-bit integers. Digits come out lowest first, so each is
// put in front, and zero is handled apart because the loop would give an empty text.
std::string decimal(Uint128 v) {
  if (v == 0) return "0";
  std::string digits;
  while (v != 0) {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  }
  return digits;
}

// The import key of a file on disk: a rewritten file is a new key.
std::string path_key(const std::string& shown, std::uint64_t size, Uint128 modified_ns) {
  return "path:" + shown + ":" + std::to_string(size) + ":" + decimal(modified_ns);
}

}  // namespace

// The fallback name covers paths without a file name and names that are not valid UTF-8.
std::string source_file_name(const fs::path& path) {
  const std::string text = path.string();
  const auto name = part::path_file_name(text);
  if (!name || !base::is_valid_utf8(*name)) return "model.step";
  return std::string(*name);
}

base::Result<fs::path, std::string> resolve_import_path(const PartFiles& files, std::string_view path) {
  const std::string_view trimmed = part::trim_white_space(path);
  if (!is_step_name(trimmed)) return base::Err(not_step(path));
  fs::path resolved{std::string(trimmed)};
  if (!resolved.is_absolute()) {
    if (!files.folder)
      return base::Err("relative source path '" + std::string(path) +
                       "' needs the part to be saved first (or give an absolute path)");
    for (const fs::path& component : resolved) {
      const std::string c = component.string();
      // Refuses ".." even where it would stay inside, as in "a/../b.step". A path with a root
      // directory can still be relative on Windows, where it lacks a drive, and joining it would
      // discard the folder.
      if (c == ".." || resolved.has_root_directory()) return base::Err(outside(path));
    }
    resolved = *files.folder / resolved;
    const auto joined = canonical_form(resolved);
    // An empty path cannot be made canonical, so an empty folder is taken as the current
    // directory.
    const auto folder = canonical_form(files.folder->empty() ? fs::path(".") : *files.folder);
    // A path that cannot be resolved yet (a missing file) is left to the
    // read that follows, which reports it.
    if (joined && folder && !lies_inside(*joined, *folder)) return base::Err(outside(path));
  }
  // Applies to absolute paths too: a link named "a.step" whose target is "a.txt" is refused by the
  // target's name.
  if (const auto target = canonical_form(resolved); target && !is_step_name(target->string())) return base::Err(not_step(path));
  // Returns the joined path, not the canonical one, so keys and messages show the path through its
  // links.
  return resolved;
}

base::Result<ImportSourceData, std::string> read_import_source(const PartFiles& files, const part::ImportSource& source) {
  if (!source.embedded && !source.path) return base::Err(std::string("source needs embedded (a stored file id) or path"));
  if (source.embedded && source.path) return base::Err(std::string("source: give either embedded or path, not both"));
  if (source.embedded) {
    const auto found = files.embedded.find(*source.embedded);
    if (found == files.embedded.end())
      return base::Err("the embedded file '" + *source.embedded + "' is missing from this part (re-import the STEP file)");
    // The stored file id serves as the key, so no file is touched for an embedded source.
    return ImportSourceData{*source.embedded, source.name ? *source.name : found->second.name, found->second.data};
  }
  auto resolved = resolve_import_path(files, *source.path);
  if (!resolved) return base::Err(resolved.error());
  const fs::path& path = resolved.value();
  const std::string shown = path.string();
  if (!files.read_stamp || !files.read_file) return base::Err("source file " + shown + ": files cannot be read here");
  // The stamp is taken before the bytes. If the file is rewritten in between, new bytes get the
  // older time, and the next stamp gives another key; the other order could file old bytes under
  // the new time.
  auto stamp = files.read_stamp(path);
  if (!stamp) return base::Err("source file " + shown + ": " + stamp.error());
  auto bytes = files.read_file(path);
  if (!bytes) return base::Err("source file " + shown + ": " + bytes.error());
  ImportSourceData data;
  // Takes the size from the bytes actually read and must run before they are moved away below. For
  // an unchanged file the key equals the one linked_file_stamp builds.
  data.key = path_key(shown, bytes.value()->size(), stamp.value().modified_ns);
  data.name = source.name ? *source.name : source_file_name(path);
  data.data = std::move(bytes.value());
  return data;
}

// Finds the key without reading the content. An error text is returned in the key's place, so a
// file that disappears also changes the result.
std::string linked_file_stamp(const PartFiles& files, const std::string& path) {
  auto resolved = resolve_import_path(files, path);
  if (!resolved) return resolved.error();
  const std::string shown = resolved.value().string();
  if (!files.read_stamp) return "source file " + shown + ": files cannot be read here";
  auto stamp = files.read_stamp(resolved.value());
  if (!stamp) return "source file " + shown + ": " + stamp.error();
  return path_key(shown, stamp.value().size, stamp.value().modified_ns);
}

// Reads the whole file and derives the text from its content, so a file saved again with the same
// bytes keeps its summary although its stamp changes.
std::string linked_file_summary(const PartFiles& files, const std::string& path) {
  part::ImportSource source;
  source.path = path;
  auto read = read_import_source(files, source);
  if (!read) return "unreadable: " + read.error();
  return step_content_key(*read.value().data);
}

}  // namespace vantorel::core::regen
