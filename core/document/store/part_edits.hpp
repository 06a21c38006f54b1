#pragma once
// Changing an open part with a batch of part operations: the only way a
// list of operations reaches an open part. The batch runs on a copy of the
// document under the part's edit lock, with the state lock free while it is
// applied, checked and regenerated; then it is kept as a preview (dry run),
// or becomes the part's new revision with an undo step, or is refused as a
// whole with nothing of the part changed.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "base/json/value.hpp"
#include "base/result.hpp"
#include "core/document/store/model_store.hpp"
#include "core/regen/ops/op_batch.hpp"
#include "core/regen/values/regen_report.hpp"

namespace vantorel::core::document {

struct PartOpsResult {
  part::PartDocument document;  // the edited copy; empty once committed with a CommittedStep
  regen::RegenReport report;
  std::vector<regen::OpFailure> op_errors;  // lenient batches only, in operation order
  std::uint64_t applied = 0;
  bool committed = false;
  bool dry_run = false;
};

// "mesh/<model id>/preview<n>/<body id>": where a dry run's body meshes are
// fetched from.
std::string preview_mesh_path(std::string_view model_id, std::uint64_t preview, std::string_view body_id);

// Runs inside the caller's operation scope when there is one: its stage text
// shows the progress and a cancel request stops the batch before it commits.
base::Result<PartOpsResult, operation::OpError> apply_part_operations(ModelStore& store, const std::string& model_id,
                                                                      std::span<const base::json::Value> ops,
                                                                      bool dry_run, bool strict);

// Completes the working copy after the operations applied and before it is
// checked: for content too large to pass through an operation's value
// (a converted drawing's sketch entities), which it moves in. Runs only when
// every operation applied.
using WorkingCopyStep = std::function<void(part::PartDocument& document)>;
// Given, it reads the committed document under the part's state lock right
// after the commit, and the document moves into the part: the result's
// document is then left empty, for an answer that must not hold a second
// copy of such content.
using CommittedStep = std::function<void(const part::PartDocument& document)>;
base::Result<PartOpsResult, operation::OpError> apply_part_operations(ModelStore& store, const std::string& model_id,
                                                                      std::span<const base::json::Value> ops,
                                                                      bool dry_run, bool strict,
                                                                      const WorkingCopyStep& complete,
                                                                      const CommittedStep& committed = {});

}  // namespace vantorel::core::document
