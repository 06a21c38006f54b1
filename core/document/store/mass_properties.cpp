/*
 * Answers volume, area, centre and box for a model by its kind. Drawings are refused, assemblies
 * are handed on, and parts are measured body by body in the kernel. An import is measured from its
 * display meshes first, which also settles whether the body id exists, and that report is replaced
 * when the source file yields exact solids. The measuring helpers feed one accumulator each, whose
 * finished report is the answer; a cancelled kernel call passes through them as an exception.
 */
#include "core/document/store/mass_properties.hpp"

#include <exception>

#include "core/check/design/report.hpp"
#include "core/document/store/analysis_errors.hpp"
#include "core/document/store/assembly_mass.hpp"
#include "core/document/store/recognition.hpp"
#include "kernel/api/kdm_buffer.hpp"
#include "kernel/cancel/cancel.hpp"

namespace vantorel::core::document {
namespace {

using operation::ErrorCode;
using operation::OpError;

OpError no_body_error(const std::string& body, const std::string& model) {
  return OpError::make(ErrorCode::kNotFound, "no body '" + body + "' in model '" + model + "'");
}

// Nothing comes back both for a body without an appearance entry and for one whose entry names no
// material; the accumulator gets no density for either.
std::optional<check::EntryMaterial> body_material(const regen::RegenResult& result, const std::string& body_id) {
  for (const regen::BodyAppearance& b : result.appearance.bodies)
    if (b.body_id == body_id) {
      if (!b.material) return std::nullopt;
      return check::EntryMaterial{b.material->name, b.material->density};
    }
  return std::nullopt;
}

// The exact solids of the import's source file measured together, when the
// file can be imported again and every selected solid is exact; nothing
// otherwise (the display meshes answer then).
std::optional<check::MassPropertiesReport> exact_imported_mass(const ModelStore& store, const std::string& model_id,
                                                               const std::optional<std::string>& body_id) {
  const kernel::api::KernelOperations* ops = store.kernel()->operations();
  if (ops == nullptr) return std::nullopt;
  std::optional<AnalysisBodies> bodies = model_bodies_for_analysis(store, model_id);
  if (!bodies) return std::nullopt;
  double volume = 0.0, area = 0.0;
  kernel::core::Point3 moment{0, 0, 0};
  kernel::meshing::BoundingBox box;
  bool any = false;
  for (const auto& [id, shape] : *bodies) {
    if (body_id && id != *body_id) continue;
    // One mesh-only solid ends the exact attempt for the whole selection, so exact and mesh
    // figures are never mixed in a sum.
    if (ops->mesh_only_reason(shape)) return std::nullopt;
    std::optional<kernel::api::KernelResult<kernel::api::MassProperties>> measured;
    try {
      measured.emplace(ops->mass_properties(shape));
    } catch (const kernel::Cancelled&) {
      // Passed on before the catch-all below, which would turn a cancellation into the mesh
      // answer.
      throw;
    } catch (...) {
      return std::nullopt;
    }
    if (!*measured) return std::nullopt;
    const kernel::api::MassProperties& m = measured->value();
    volume += m.volume;
    area += m.area;
    // Centroids are weighted by volume: 1000 at x = 5 and 2000 at x = 40 sum to 85000, and
    // dividing by 3000 below gives 28.33.
    moment = {moment.x + m.volume * m.centroid.x, moment.y + m.volume * m.centroid.y, moment.z + m.volume * m.centroid.z};
    // The box that holds the body, not the size box the measure is
    // toleranced by.
    const auto held = ops->enclosing_box(shape);
    box = box.union_with(held ? held.value() : m.bbox);
    any = true;
  }
  // No solid carried the requested id, or there were none; a sum over nothing must not pass as an
  // exact result.
  if (!any) return std::nullopt;
  // Without volume there is nothing to divide by, so the moment is handed on undivided.
  const kernel::core::Point3 centroid =
      volume != 0.0 ? kernel::core::Point3{moment.x / volume, moment.y / volume, moment.z / volume} : moment;
  check::MassAccumulator sum;
  sum.add_body(body_id.value_or("all"), volume, area, centroid, box, std::nullopt);
  return sum.finish();
}

base::Result<check::MassPropertiesReport, OpError> imported_mass(const OpenImport& import, const std::string& model_id,
                                                                 const std::optional<std::string>& body_id) {
  // Checked against the import's own list, so that a listed body whose mesh is absent or does not
  // decode is still accepted and measured over no triangles.
  if (body_id) {
    bool known = false;
    for (const ImportedBody& b : import.bodies) known = known || b.id == *body_id;
    if (!known) return base::Err(no_body_error(*body_id, model_id));
  }
  std::vector<kernel::meshing::DisplayMesh> meshes;
  for (const ImportedBody& b : import.bodies) {
    if (body_id && b.id != *body_id) continue;
    if (!b.mesh) continue;
    auto decoded = kernel::api::decode_kdm_buffer(*b.mesh);
    if (decoded) meshes.push_back(std::move(decoded.value()));
  }
  // Measured as one set, which gives one volume and centroid for the selection and hence a single
  // entry instead of a breakdown.
  const kernel::meshing::MeshMassProperties m = kernel::meshing::mesh_mass_properties(meshes);
  check::MassAccumulator sum;
  sum.add_body(body_id.value_or("all"), m.volume, m.area, m.centroid, m.bbox, std::nullopt);
  check::MassPropertiesReport report = sum.finish();
  report.from_display_mesh = true;
  return report;
}

base::Result<check::MassPropertiesReport, OpError> part_mass(const ModelStore& store, const OpenPart& part,
                                                             const std::string& model_id,
                                                             const std::optional<std::string>& body_id) {
  const kernel::api::KernelOperations* ops = store.kernel()->operations();
  if (ops == nullptr) return base::Err(no_modeling_error(*store.kernel()));
  ResultHandle result;
  {
    std::shared_lock lock(part.state_lock());
    result = part.state().result;
  }
  if (!result || result->bodies.empty())
    return base::Err(body_id ? no_body_error(*body_id, model_id)
                             : OpError::make(ErrorCode::kBadRequest, "the part has no bodies"));
  check::MassAccumulator sum;
  bool any = false;
  for (const operation::DisplayBody& body : result->bodies) {
    if (body_id && body.id != *body_id) continue;
    any = true;
    std::optional<kernel::api::KernelResult<kernel::api::MassProperties>> measured;
    try {
      measured.emplace(ops->mass_properties(body.solid));
    } catch (const kernel::Cancelled&) {
      throw;
    } catch (...) {
      // There is no mesh answer to fall back on here, so a crash in the kernel becomes the error
      // of the whole call.
      return base::Err(
          OpError::make(ErrorCode::kPanic, "kernel crashed: " + check::panic_message(std::current_exception())));
    }
    const auto& m = *measured;
    if (!m) return base::Err(op_error_from_kernel(m.error()));
    const kernel::api::MassProperties& v = m.value();
    // The body's box as it is shown (it holds the body), not the size box
    // the measure is toleranced by.
    const kernel::meshing::BoundingBox shown{{body.bbox_min[0], body.bbox_min[1], body.bbox_min[2]},
                                             {body.bbox_max[0], body.bbox_max[1], body.bbox_max[2]}};
    sum.add_body(body.id, v.volume, v.area, v.centroid, shown, body_material(*result, body.id));
  }
  // The id can be dereferenced: the body list is not empty here, so nothing matched only because
  // an id was given.
  if (!any) return base::Err(no_body_error(*body_id, model_id));
  return sum.finish();
}

}  // namespace

base::Result<check::MassPropertiesReport, OpError> mass_properties(const ModelStore& store,
                                                                   const std::string& model_id,
                                                                   const std::optional<std::string>& body_id) {
  // Holds the model by shared pointer, so it stays alive for this call even if the store lets go
  // of it.
  const std::optional<OpenModel> found = store.find_model(model_id);
  if (!found) return base::Err(no_model_error(model_id));
  if (std::holds_alternative<std::shared_ptr<OpenDrawing>>(found->model))
    return base::Err(
        OpError::make(ErrorCode::kBadRequest, "model '" + model_id + "' is a drawing; use its source part"));
  if (const auto* import = std::get_if<std::shared_ptr<OpenImport>>(&found->model)) {
    auto mesh = imported_mass(**import, model_id, body_id);  // also refuses a body the model has not
    if (!mesh) return mesh;
    if (auto exact = exact_imported_mass(store, model_id, body_id)) return std::move(*exact);
    return mesh;
  }
  if (const auto* part = std::get_if<std::shared_ptr<OpenPart>>(&found->model))
    return part_mass(store, **part, model_id, body_id);
  // The other three kinds have returned above; std::get would throw for a kind added to the
  // variant without a branch here.
  return assembly_mass_properties(store, *std::get<std::shared_ptr<OpenAssembly>>(found->model), model_id, body_id);
}

}  // namespace vantorel::core::document
