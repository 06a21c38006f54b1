#pragma once
// Where an import feature finds its STEP bytes: a file stored inside the
// part file (by id) or a STEP file on disk (by path, a relative one resolved
// within the part file's folder).
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "core/part/features/import.hpp"
#include "core/regen/imports/part_files.hpp"

namespace vantorel::core::regen {

struct ImportSourceData {
  // The stored file's id, or "path:<path>:<size>:<modified ns>" for a file
  // on disk, so that a rewritten file is never served from the cache.
  std::string key;
  std::string name;
  Bytes data;
};

base::Result<ImportSourceData, std::string> read_import_source(const PartFiles& files, const part::ImportSource& source);

// The path an import reads, after the STEP-extension check, the save-first
// rule for relative paths and their containment in the part's folder.
base::Result<std::filesystem::path, std::string> resolve_import_path(const PartFiles& files, std::string_view path);

// The path's final component, or "model.step" when it has none or it is
// not valid text.
std::string source_file_name(const std::filesystem::path& path);

// A path-linked file's identity without reading it: "path:<path>:<size>:<modified
// ns>" as its import key would be, or the error that resolving or stamping
// it gives. Regeneration signatures carry it, so an edited linked file is
// never restored from an earlier regeneration.
std::string linked_file_stamp(const PartFiles& files, const std::string& path);

// What a path-linked file adds to the geometry cache key: the content key of
// its bytes, or "unreadable: <error>".
std::string linked_file_summary(const PartFiles& files, const std::string& path);

}  // namespace vantorel::core::regen
