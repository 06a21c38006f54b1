#include "core/document/store/sketch_edit_command.hpp"

#include "core/sketch/edit/edit_batch.hpp"
#include "core/sketch/edit/sketch_edit.hpp"

namespace vantorel::core::document {

using operation::ErrorCode;
using operation::OpError;

base::Result<SketchEditResult, OpError> edit_sketch(const ModelStore& store, const std::string& model_id,
                                                    const base::json::Value& sketch_value, const base::json::Value& edits_value) {
  auto read = read_sketch_argument(sketch_value);
  if (!read) return base::Err(read.error());
  part::Sketch sketch = std::move(read.value().sketch);
  const std::optional<std::string> feature_id = read.value().feature_id;

  std::vector<base::json::Value> list;
  if (edits_value.is_array()) {
    list = edits_value.as_array();
  } else if (edits_value.is_object()) {
    list.push_back(edits_value);
  } else {
    return base::Err(OpError::make(ErrorCode::kBadRequest, "edits must be an edit object or an array of them"));
  }
  std::vector<sketch::edit::SketchEdit> edits;
  edits.reserve(list.size());
  for (const base::json::Value& value : list) {
    auto edit = sketch::edit::SketchEdit::deserialize(value);
    if (!edit) return base::Err(OpError::make(ErrorCode::kBadRequest, "invalid sketch edit: " + edit.error()));
    edits.push_back(std::move(edit).value());
  }

  // Edits act on the solved positions when the sketch solves.
  auto first = solve_sketch_in_part(store, model_id, feature_id, sketch, std::nullopt);
  if (!first) return base::Err(first.error());
  if (first.value().solution.solved) sketch.entities = first.value().solution.entities;

  auto batch = sketch::edit::apply_sketch_edits(sketch.entities, sketch.constraints, sketch.dimensions, edits);
  if (!batch) return base::Err(OpError::make(ErrorCode::kBadRequest, batch.error()));
  sketch.entities = std::move(batch.value().entities);
  sketch.constraints = batch.value().constraints;
  sketch.dimensions = batch.value().dimensions;

  auto second = solve_sketch_in_part(store, model_id, feature_id, sketch, std::nullopt);
  if (!second) return base::Err(second.error());
  return SketchEditResult{std::move(batch.value().constraints), std::move(batch.value().dimensions),
                          std::move(batch.value().created), std::move(batch.value().notes), std::move(second.value())};
}

}  // namespace vantorel::core::document
