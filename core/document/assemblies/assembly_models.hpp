#pragma once
// Creating assemblies in the store and reading their state.
#include <optional>
#include <string>

#include "base/json/value.hpp"
#include "base/result.hpp"
#include "core/assembly/records/assembly_document.hpp"
#include "core/assembly/regen/assembly_regen.hpp"
#include "core/assembly/values/assembly_report.hpp"
#include "core/document/store/model_store.hpp"

namespace vantorel::core::document {

struct AssemblySnapshot {
  assembly::AssemblyDocument document;
  assembly::AssemblyReport report;
};

struct NewAssembly {
  std::string model_id;
  AssemblySnapshot snapshot;
};

// The error of a failed assembly regeneration: the cancellation sentence
// (cancelled), a crash (panic), anything else as a bad request.
operation::OpError assembly_regen_error(const std::string& message);

// Regenerates with the loader over the store, relative component paths
// against the folder of `path` when it has one; a drag starts from `last`,
// the latest regeneration of the document, when given.
base::Result<assembly::regen::AssemblyRegenResult, operation::OpError> regenerate_for_store(
    ModelStore& store, const assembly::AssemblyDocument& document,
    const std::optional<std::filesystem::path>& path,
    const std::optional<assembly::regen::AssemblyDrag>& drag = std::nullopt,
    const assembly::regen::AssemblyRegenResult* last = nullptr);

// An assembly document registered as an open model: validated (its
// sentence, bad_request; ids filled in), regenerated with relative component
// paths against the folder of `path` (the regeneration's error, nothing
// registered), then added with its result; answers the model id. A
// recovered document starts with unsaved changes.
base::Result<std::string, operation::OpError> open_assembly(
    ModelStore& store, assembly::AssemblyDocument document,
    std::optional<std::filesystem::path> path, bool from_recovery);

// The empty assembly: schema "vantorel.assembly/1", name "Assembly", "mm".
assembly::AssemblyDocument empty_assembly();

// From the document value (or the empty assembly), renamed by a name that
// is not blank (kept verbatim), opened without a path and answered with its
// snapshot. "invalid assembly document: <reader error>" (bad_request).
base::Result<NewAssembly, operation::OpError> new_assembly(ModelStore& store,
                                                           const std::optional<std::string>& name,
                                                           const std::optional<base::json::Value>& document);

// A copy of the document and the report of the latest regeneration, both
// taken under the model's read lock.
base::Result<AssemblySnapshot, operation::OpError> assembly_snapshot(const ModelStore& store,
                                                                     const std::string& model_id);

// {"document": ..., "report": ...}.
base::json::Value to_json_value(const AssemblySnapshot& snapshot);

}  // namespace vantorel::core::document
