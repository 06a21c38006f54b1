/*
 * Solves an open assembly again on copies of its stored state and compares the outcome with the
 * stored regeneration. The document, result handle and path are copied under the model's read
 * lock, a drag is checked against that result, and regenerate_for_store then runs with the lock
 * released. The new placements are matched by index with the stored ones to find what moved. The
 * answer goes back to the caller and is not written to the store.
 */
#include "core/document/assemblies/assembly_solve.hpp"

#include <cmath>
#include <shared_mutex>

#include "core/assembly/report/build_report.hpp"
#include "core/assembly/values/document_values.hpp"
#include "core/document/assemblies/assembly_models.hpp"

namespace vantorel::core::document {

using operation::ErrorCode;
using operation::OpError;

namespace {

bool finite(const assembly::solver::Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Translation distance, or the largest rotation-entry change times the
// scale, above a billionth of the scale; a NaN distance is no move.
bool has_moved(const assembly::solver::Pose& before, const assembly::solver::Pose& after, double scale) {
  // With a scale of 100 the threshold is 1e-7. A shift above that length counts as a move, and so
  // does a rotation entry that changes by more than 1e-9, because multiplying by the scale turns
  // it into a length.
  const double translation = assembly::solver::length(after.translation - before.translation);
  if (std::isnan(translation)) return false;
  double rotation = 0.0;
  for (std::size_t i = 0; i < 9; ++i) {
    const double d = std::abs(after.rotation[i] - before.rotation[i]);
    if (!std::isnan(d)) rotation = std::max(rotation, d);
  }
  return std::max(translation, rotation * scale) > 1e-9 * scale;
}

}  // namespace

base::Result<AssemblySolve, OpError> solve_assembly(ModelStore& store, const std::string& model_id,
                                                    const std::optional<assembly::regen::AssemblyDrag>& drag) {
  auto found = store.find_assembly(model_id);
  if (!found) return base::Err(found.error());
  const OpenAssembly& entry = *found.value();
  assembly::AssemblyDocument document;
  AssemblyResultHandle latest;
  std::optional<std::filesystem::path> path;
  {
    // One lock covers the three copies, so a writer that takes the lock cannot change one of them
    // between two reads.
    std::shared_lock lock(entry.state_lock);
    document = entry.document;
    latest = entry.result;
    path = entry.path;
  }
  if (drag) {
    // This check precedes the component lookup, so a drag with a bad point and an unknown id
    // reports the point.
    if (!finite(drag->grab) || !finite(drag->target))
      return base::Err(OpError::make(ErrorCode::kBadRequest, "drag points must be finite numbers"));
    // The dragged component is looked up in the latest regeneration, not in the document. Without
    // a stored result no id matches and the drag is refused.
    const assembly::regen::ComponentState* held = nullptr;
    if (latest)
      for (const auto& c : latest->components)
        if (c.id == drag->component) {
          held = &c;
          break;
        }
    if (!held) return base::Err(OpError::make(ErrorCode::kBadRequest, "no component '" + drag->component + "'"));
    if (held->fixed)
      return base::Err(OpError::make(ErrorCode::kBadRequest,
                                     "component '" + drag->component + "' is fixed and cannot be dragged"));
  }
  // A drag moves what the latest regeneration shows, and only the
  // components mates tie to the dragged one.
  auto regenerated = regenerate_for_store(store, document, path, drag, latest.get());
  if (!regenerated) return base::Err(regenerated.error());
  const assembly::regen::AssemblyRegenResult& now = regenerated.value();

  AssemblySolve solve;
  solve.solve = now.solution;
  // Both regenerations list components in document order, so equal indices mean the same
  // component; the smaller size keeps the index valid in both. With no stored result the count is
  // 0 and both lists stay empty.
  const std::size_t shared = latest ? std::min(latest->components.size(), now.components.size()) : 0;
  for (std::size_t k = 0; k < shared; ++k) {
    const assembly::regen::ComponentState& c = now.components[k];
    // A component without a source was not loaded, so it has no placement worth reporting and
    // appears in neither list.
    if (!c.source) continue;
    if (has_moved(latest->components[k].placement, c.placement, now.scale)) solve.moved.push_back(c.id);
    solve.transforms.push_back({c.id, c.transform, assembly::pose_matrix(c.placement)});
  }
  return solve;
}

base::json::Value to_json_value(const AssemblySolve& solve) {
  base::json::Value::Array transforms;
  for (const ComponentTransform& t : solve.transforms) {
    base::json::Map m;
    m.insert_or_assign("componentId", base::json::Value(t.component_id));
    assembly::add_transform_member(m, t.transform);
    base::json::Value::Array matrix;
    for (double x : t.matrix) matrix.push_back(operation::quantity_value(x));
    m.insert_or_assign("matrix", base::json::Value(std::move(matrix)));
    transforms.push_back(base::json::Value(std::move(m)));
  }
  base::json::Value::Array moved;
  for (const std::string& id : solve.moved) moved.push_back(base::json::Value(id));
  // The order of insertion does not show in the text, where members come out in key order: moved,
  // solve, transforms.
  base::json::Map object;
  object.insert_or_assign("transforms", base::json::Value(std::move(transforms)));
  object.insert_or_assign("solve", assembly::to_json_value(solve.solve));
  object.insert_or_assign("moved", base::json::Value(std::move(moved)));
  return base::json::Value(std::move(object));
}

}  // namespace vantorel::core::document
