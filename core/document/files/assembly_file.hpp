#pragma once
// The assembly file (".vtasm"): the assembly document printed two-space
// pretty, members in the records' order, every optional member left out
// when unset and flags written only when true, then one line feed. Paths of
// component files inside the assembly's folder are stored relative to it,
// so that a folder of parts and assemblies can be moved as a whole.
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "core/assembly/records/assembly_document.hpp"
#include "core/operation/op_error.hpp"

namespace vantorel::core::document {

// Appends the pretty JSON form of `document` to `buffer` (no final line
// feed). Embedded part documents are written in their own records' order,
// never with a part file's "embedded" member.
void write_assembly_json(std::string& buffer, const assembly::AssemblyDocument& document);

// The file's text. With `folder` (a save), every absolute "path" or "step"
// source that lies inside the folder (both canonicalized where they
// exist) is written relative to it; without (a recovery snapshot), sources
// are written as held. `document` itself is never changed. Refused (code
// bad_request): a number that could not be read back ("cannot save:
// components[2].transform.position[0] is not a finite number; give it a
// value and save again").
base::Result<std::string, operation::OpError> write_assembly_file(
    const assembly::AssemblyDocument& document, const std::optional<std::filesystem::path>& folder);

// write_assembly_file's text for `path` (its folder given) put in place
// through the atomic write; on any refusal the old file stays.
base::Result<void, operation::OpError> save_assembly_file(const std::filesystem::path& path,
                                                          const assembly::AssemblyDocument& document);

}  // namespace vantorel::core::document
