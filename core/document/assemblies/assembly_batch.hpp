#pragma once
// One batch of assembly edits as a single transaction: read and applied to
// a working copy, checked, regenerated, and only then committed with the
// replaced state on the undo history. `strict` rolls everything back on the
// first refused operation or on a component or mate that newly fails;
// otherwise refused operations are skipped and listed. `dry_run` computes
// everything and changes nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json/value.hpp"
#include "base/result.hpp"
#include "core/assembly/ops/apply_op.hpp"
#include "core/document/assemblies/assembly_models.hpp"

namespace vantorel::core::document {

// One operation skipped by a lenient batch.
struct OpFailure {
  std::string message;                   // the reader's or applier's own text
  std::optional<std::string> feature_id;  // the operation's "id" member when it is a text
  std::uint64_t op_index = 0;
  friend bool operator==(const OpFailure&, const OpFailure&) = default;
};

struct AssemblyBatchResult {
  assembly::AssemblyDocument document;  // the working copy, solved placements written in
  assembly::AssemblyReport report;
  std::vector<OpFailure> op_errors;
  std::uint64_t applied = 0;
  bool committed = false;
  bool dry_run = false;
};

// The open models as the applier sees them: summaries and part copies
// taken from the store.
assembly::OpenModels store_models(const ModelStore& store);

base::Result<AssemblyBatchResult, operation::OpError> apply_assembly_operations(
    ModelStore& store, const std::string& model_id, const std::vector<base::json::Value>& ops, bool dry_run,
    bool strict);

// {"document", "report", "opErrors" [{opIndex, featureId, message}],
// "applied", "committed", "dryRun"}.
base::json::Value to_json_value(const AssemblyBatchResult& result);

}  // namespace vantorel::core::document
