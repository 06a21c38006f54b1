#pragma once
// The model-independent body of a part transaction: the operations applied
// to a working copy of the snapshot's document, the import sources embedded,
// the edited document checked, regenerated when it changed, and with
// `strict` the new result compared with the current one so that a batch
// that breaks a parameter, a feature or an appearance is refused.
//
// What needs the model store (finding the part, its edit lock and state
// locks, the stored files, previews, the commit with its revision and undo
// entry) stays with the store, which hands in the two steps that reach it:
// the import embedding and the guarded regeneration. Nothing here changes
// the snapshot; a refusal is an OpError whose hint begins "nothing was
// applied; ".
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "base/json/value.hpp"
#include "base/result.hpp"
#include "core/operation/op_error.hpp"
#include "core/part/part_document.hpp"
#include "core/regen/ops/op_batch.hpp"
#include "core/regen/result/regen_result.hpp"

namespace vantorel::core::regen {

using SharedRegenResult = std::shared_ptr<const RegenResult>;

struct PartTransactionSteps {
  // Turns unlinked import paths of the working copy into stored data; its
  // error ends the transaction whatever `strict` says. May be empty.
  std::function<std::optional<operation::OpError>(AppliedOps& applied)> embed_imports;
  // The guarded regeneration of the edited document (a crash or a cancel is
  // its error, passed on unchanged).
  std::function<base::Result<SharedRegenResult, operation::OpError>(const part::PartDocument& document)> regenerate;
};

struct PartTransactionOutcome {
  AppliedOps applied;         // the working copy, opErrors, applied count
  SharedRegenResult result;   // the new result; null when nothing changed
};

base::Result<PartTransactionOutcome, operation::OpError> run_part_transaction(
    const part::PartDocument& snapshot, const RegenResult& current, std::span<const base::json::Value> ops,
    bool strict, const PartTransactionSteps& steps);

// The first new problem of `after` against `before` that a strict batch
// refuses: a parameter error, a feature failure, an appearance warning.
std::optional<operation::OpError> strict_result_error(const RegenResult& before, const RegenResult& after,
                                                      const AppliedOps& applied, std::size_t op_count);

}  // namespace vantorel::core::regen
