#pragma once
// Import sources that point at a STEP file and are not linked to it become
// data stored in the part: the file is read once, filed under its content
// key and the source rewritten to name that key, so the part no longer
// breaks when the file moves. Linked sources keep their path; for those new
// in the batch the file is only read to settle the hidden-body and placing
// defaults.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "core/operation/op_error.hpp"
#include "core/part/part_document.hpp"
#include "core/regen/imports/part_files.hpp"
#include "core/regen/ops/op_batch.hpp"

namespace vantorel::core::regen {

// What loading a STEP file tells about the defaults of an import; none when
// the data cannot be loaded.
struct StepImportTraits {
  bool hides_bodies = false;
  bool needs_placing = false;
};
using LoadStepForImport = std::function<std::optional<StepImportTraits>(const Bytes& data)>;

struct NewStoredFile {
  std::string key;
  std::string name;
  Bytes data;
};

// Rewrites the working copy's import sources and adds their files to
// `files.embedded` (replacing an entry of the same key); answers the files
// added, in document order, for the store to publish. A source to embed
// whose path cannot be resolved or read ends the transaction.
base::Result<std::vector<NewStoredFile>, operation::OpError> embed_import_sources(
    AppliedOps& applied, const part::PartDocument& snapshot, PartFiles& files, const LoadStepForImport& load);

}  // namespace vantorel::core::regen
