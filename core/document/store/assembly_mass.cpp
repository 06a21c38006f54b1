#include "core/document/store/assembly_mass.hpp"

#include <cmath>
#include <exception>
#include <map>
#include <mutex>
#include <shared_mutex>

#include "core/assembly/styles/component_body_style.hpp"
#include "core/check/design/report.hpp"
#include "core/document/store/analysis_errors.hpp"
#include "core/document/store/recognition.hpp"
#include "kernel/cancel/cancel.hpp"

namespace vantorel::core::document {

using operation::ErrorCode;
using operation::OpError;

namespace {

using assembly::regen::LoadedSource;
using assembly::regen::SourceBody;

// The exact solids of the STEP sources met in one measurement, read once
// each (a component placed a hundred times is one file and one solid).
class StepSolids {
 public:
  explicit StepSolids(const ModelStore& store) : store_(store) {}

  // The exact solid a STEP source's display body stands for; none for any
  // other source and where the file cannot be imported again as it was.
  const kernel::api::ShapeHandle* find(const LoadedSource& source, const SourceBody& body) {
    if (source.kind != assembly::ComponentSourceKind::kStep || !source.source_path) return nullptr;
    auto [it, fresh] = read_.try_emplace(&source);
    if (fresh) {
      std::vector<std::pair<std::string, std::string>> records;
      for (const SourceBody& b : source.bodies) records.emplace_back(b.name, b.id);
      it->second = step_file_bodies_for_analysis(store_, *source.source_path, records);
    }
    if (!it->second) return nullptr;
    for (const auto& [id, shape] : *it->second)
      if (id == body.id) return &shape;
    return nullptr;
  }

 private:
  const ModelStore& store_;
  std::map<const LoadedSource*, std::optional<AnalysisBodies>> read_;
};

}  // namespace

base::Result<check::MassPropertiesReport, OpError> assembly_mass_properties(const ModelStore& store,
                                                                           const OpenAssembly& assembly,
                                                                           const std::string& model_id,
                                                                           const std::optional<std::string>& body_id) {
  std::shared_ptr<const assembly::regen::AssemblyRegenResult> result;
  {
    std::shared_lock lock(assembly.state_lock);
    result = assembly.result;
  }
  const kernel::api::KernelOperations* ops = store.kernel()->operations();
  check::MassAccumulator sum;
  StepSolids step_solids(store);
  bool any = false;
  bool from_meshes = false;
  if (result) {
    for (const assembly::regen::ComponentState& c : result->components) {
      if (!c.source || c.state == assembly::refs::ComponentLoadState::kSuppressed) continue;
      for (const assembly::regen::SourceBody& body : c.source->bodies) {
        const std::string entry = c.id + "/" + body.id;
        if (body_id && *body_id != entry && *body_id != c.id) continue;
        any = true;
        kernel::api::MassProperties m;
        // A STEP component's bodies keep display meshes only; the file's
        // exact solids answer for them where it imports again (its meshes
        // left a rounded box's centroid micrometres off). A shared body's
        // solid lies in its nested source's frame, placed there.
        const SourceBody& origin = assembly::regen::geometry_origin(body);
        const kernel::api::ShapeHandle* step_solid =
            ops != nullptr && !body.solid
                ? step_solids.find(body.placed ? *body.placed->origin() : *c.source, origin)
                : nullptr;
        if (ops != nullptr && (body.solid || step_solid != nullptr)) {
          std::optional<kernel::api::KernelResult<kernel::api::MassProperties>> measured;
          try {
            measured.emplace(
                ops->mass_properties(step_solid != nullptr ? *step_solid : *body.solid));
          } catch (const kernel::Cancelled&) {
            throw;
          } catch (...) {
            return base::Err(
                OpError::make(ErrorCode::kPanic, "kernel crashed: " + check::panic_message(std::current_exception())));
          }
          if (!*measured) return base::Err(op_error_from_kernel(measured->error()));
          m = measured->value();
          if (step_solid != nullptr && body.placed) {
            const assembly::solver::Vec3 moved = body.placed->placement().apply(
                assembly::solver::Vec3{m.centroid.x, m.centroid.y, m.centroid.z});
            m.centroid = {moved.x, moved.y, moved.z};
          }
        } else if (body.mesh) {
          m = kernel::meshing::mesh_mass_properties(std::span<const kernel::meshing::DisplayMesh>(body.mesh.get(), 1));
          from_meshes = true;
        }
        const assembly::solver::Vec3 centroid =
            c.placement.apply(assembly::solver::Vec3{m.centroid.x, m.centroid.y, m.centroid.z});
        // The box of the placed mesh vertices, not the kernel's.
        kernel::meshing::BoundingBox box;
        if (body.mesh) {
          const std::vector<float>& p = body.mesh->positions;
          for (std::size_t i = 0; i + 2 < p.size(); i += 3) {
            const assembly::solver::Vec3 w = c.placement.apply(assembly::solver::Vec3{p[i], p[i + 1], p[i + 2]});
            if (!std::isfinite(w.x) || !std::isfinite(w.y) || !std::isfinite(w.z)) continue;
            box.min = {std::min(box.min.x, w.x), std::min(box.min.y, w.y), std::min(box.min.z, w.z)};
            box.max = {std::max(box.max.x, w.x), std::max(box.max.y, w.y), std::max(box.max.z, w.z)};
          }
        }
        std::optional<check::EntryMaterial> material;
        if (const auto style = assembly::component_body_style(c, body); style.material)
          material = check::EntryMaterial{style.material->name, style.material->density};
        sum.add_body(entry, m.volume, m.area, {centroid.x, centroid.y, centroid.z}, box, material);
      }
    }
  }
  if (!any)
    return base::Err(body_id ? OpError::make(ErrorCode::kNotFound,
                                             "no body '" + *body_id + "' in assembly '" + model_id + "'")
                             : OpError::make(ErrorCode::kBadRequest, "the assembly has no components"));
  check::MassPropertiesReport report = sum.finish();
  // A body measured on its display mesh makes the sums approximate, and the
  // answer says so.
  report.from_display_mesh = from_meshes;
  return report;
}

}  // namespace vantorel::core::document
