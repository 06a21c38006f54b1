#pragma once
// A batch of drawing edit operations applied to one open drawing as a single
// transaction: every operation edits a working copy in turn, the first that
// fails ends the batch with an error naming it ("op <i>: …") and nothing of
// the batch remains; otherwise the copy is validated, re-projected and
// checked (every dimension the batch made or changed must still resolve),
// and, unless it is a dry run or changed nothing, replaces the document with
// one undo step. The drawing's edit lock is held for the whole batch.
#include <cstdint>
#include <string>
#include <vector>

#include "base/json/value.hpp"
#include "base/result.hpp"
#include "core/document/drawings/drawing_results.hpp"
#include "core/drawing/edit/drawing_op.hpp"

namespace vantorel::core::document {

struct DrawingBatchResult {
  DrawingState state;
  std::uint64_t applied = 0;  // the number of operations in the batch
  bool committed = false;
  bool dry_run = false;
};

// The dimensions of an add_dimension_set operation against the views'
// projections (ordinate: one per point from the origin; baseline: from the
// origin, nearest first, 7 mm apart on the sheet; chain: each side of the
// origin its own chain), with the next free ids "d<n>"; or the sentence
// that refuses it.
base::Result<std::vector<drawing::Dimension>, std::string> make_dimension_set(const drawing::DrawingDocument& document,
                                                                              const drawing::op::AddDimensionSet& op,
                                                                              const Projections& projections);

// Places every view without a position, in view order: standard orthographic
// views on the projection grid around their sheet's placed front view when
// that spot is free (28 mm between views), others at the first free spot;
// positions rounded to 4 decimals.
void place_unplaced_views(drawing::DrawingDocument& document, const drawing::SceneSet& scenes);

// The state's members followed by "applied", "committed", "dryRun".
std::string drawing_batch_json(const DrawingBatchResult& result);

base::Result<DrawingBatchResult, operation::OpError> apply_drawing_operations(const ModelStore& store,
                                                                              const std::string& model_id,
                                                                              const std::vector<base::json::Value>& ops,
                                                                              bool dry_run);

}  // namespace vantorel::core::document
