#pragma once
// The sketch edit command: a batch of sketch edits applied to a sketch the
// caller passes as a value, on its solved positions when it solves, and the
// edited sketch solved again in its part. Nothing is stored; a caller that
// keeps the result writes it back with a part operation.
#include <string>
#include <vector>

#include "base/json/value.hpp"
#include "base/result.hpp"
#include "core/document/store/sketch_solve.hpp"

namespace vantorel::core::document {

struct SketchEditResult {
  std::vector<part::SketchConstraint> constraints;
  std::vector<part::SketchDimension> dimensions;
  std::vector<std::string> created;  // created entities that still exist, in creation order
  std::vector<std::string> notes;
  SketchSolveInPartResult solve;     // of the edited sketch; its entities are the result's
};

// Refusals in step order: the sketch's, "edits must be an edit object or an
// array of them", "invalid sketch edit: <reason>", the first solve's,
// "edits[<i>]: <message>", the second solve's.
base::Result<SketchEditResult, operation::OpError> edit_sketch(const ModelStore& store, const std::string& model_id,
                                                               const base::json::Value& sketch,
                                                               const base::json::Value& edits);

}  // namespace vantorel::core::document
