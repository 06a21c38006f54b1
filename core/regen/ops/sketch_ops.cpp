/*
 * One operation edits one sketch feature: its edits are parsed, the sketch is solved with the
 * document's parameters, and the edits are applied to the outcome. Parsing comes first, so an
 * unreadable edit is refused before the sketch is touched.
 */
#include <utility>
#include <vector>

#include "core/part/expr/parameters.hpp"
#include "core/sketch/edit/edit_batch.hpp"
#include "core/sketch/edit/sketch_edit.hpp"
#include "core/sketch/solver/sketch_solver.hpp"
#include "core/regen/ops/ops_impl.hpp"
#include "core/regen/ops/part_ops.hpp"

namespace vantorel::core::regen::ops_impl {

namespace {

using sketch::edit::SketchEdit;

base::Result<std::vector<SketchEdit>, std::string> parse_sketch_edits(const std::vector<base::json::Value>& values) {
  std::vector<SketchEdit> edits;
  edits.reserve(values.size());
  for (const base::json::Value& value : values) {
    auto edit = SketchEdit::deserialize(value);
    // The first edit that cannot be read ends the parsing, and the edits read so far are dropped.
    if (!edit) return base::Err(std::move(edit.error()));
    edits.push_back(std::move(edit).value());
  }
  return edits;
}

}  // namespace

PartOpResult edit_sketch(part::PartDocument& document, const EditSketch& op) {
  part::Feature* feature = nullptr;
  for (part::Feature& f : document.features) {
    if (f.id == op.id) {
      // The pointer leads into the document itself, so changes through it need no copying back; it
      // holds as long as the feature list is not resized.
      feature = &f;
      break;
    }
  }
  if (feature == nullptr) return base::Err("no feature with id '" + op.id + "'");
  part::Sketch* sketch = part::feature_body<part::Sketch>(feature->kind);
  if (sketch == nullptr) return base::Err("feature '" + op.id + "' is not a sketch");
  auto edits = parse_sketch_edits(op.edits);
  if (!edits) return base::Err("invalid sketch edit: " + edits.error());

  // The edits act on the solved geometry; a sketch that does not solve is
  // edited as stored. Errors of single parameters stay in the scope.
  if (!sketch->entities.empty()) {
    const part::ParameterScope scope = part::resolve_parameters(document.parameters);
    // The lambda refers to scope, which must therefore outlive the solve call.
    const sketch::DimensionValueFn value_of = [&scope](const part::Expr& e) { return part::evaluate_expr(scope, e); };
    auto solved = sketch::SketchSolver::solve(*sketch, value_of);
    // Both tests are needed: the solver can return an error, or a value whose solved flag is
    // false.
    if (solved && solved.value().solved) sketch->entities = std::move(solved.value().entities);
  }

  auto batch = sketch::edit::apply_sketch_edits(sketch->entities, sketch->constraints, sketch->dimensions,
                                                edits.value());
  if (!batch) return base::Err(std::move(batch.error()));
  // The three lists come from the same batch and belong together, so all of them are replaced.
  sketch->entities = std::move(batch.value().entities);
  sketch->constraints = std::move(batch.value().constraints);
  sketch->dimensions = std::move(batch.value().dimensions);
  return std::optional<std::string>(op.id);
}

}  // namespace vantorel::core::regen::ops_impl
