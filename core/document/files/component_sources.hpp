#pragma once
// Where an assembly component's file is and whether it changed: the path
// rule for sources relative to the assembly's folder, STEP recognition by
// extension, and the stamp and signature by which a loaded source is known
// to be unchanged (a part's signature covers the files it links too).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace vantorel::core::document {

// An absolute path as given; a relative one joined onto `folder`. Refused:
// "empty file path" (blank), and without a folder "relative path '<path>'
// needs a saved assembly (save it first, or use an absolute path)".
base::Result<std::filesystem::path, std::string> resolve_source_path(
    std::string_view path, const std::optional<std::filesystem::path>& folder);

// Whether the file name's extension is "stp" or "step" in any case.
bool is_step_path(const std::filesystem::path& path);

// "<modified ns>:<size>" of a regular file; "file not found: <path>" or
// "cannot read <path>: <reason>".
base::Result<std::string, std::string> source_file_stamp(const std::filesystem::path& path);

// The file's content hash (16 lower-case hex digits of SipHash-1-3, keys
// 0, over its length as u64 LE and its bytes) and, with `follow_imports`
// (part files), "+<stamp>" or "+missing" for each file its import features
// link by path. Contents are hashed once per stamp: a process-wide cache
// keyed by the path answers while the file's stamp is unchanged; linked
// files are stamped afresh on every call.
base::Result<std::string, std::string> source_file_signature(const std::filesystem::path& path,
                                                             bool follow_imports);

}  // namespace vantorel::core::document
