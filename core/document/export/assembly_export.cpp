/*
 * Turns the loaded sources of assembly components into placed geometry for export. Meshes are
 * copied and moved in memory, while exact solids go through the kernel's transform, which runs
 * under a guard that turns a crash into an error and lets a cancel pass through. The STEP
 * collector walks a component by kind, calls itself for the members of a sub-assembly and appends
 * to two lists owned by the caller, one of solids and one of warnings.
 */
#include "core/document/export/assembly_export.hpp"


#include "core/assembly/records/component.hpp"
#include "core/document/files/file_access.hpp"
#include "core/document/loading/crash_text.hpp"
#include "kernel/cancel/cancel.hpp"

namespace vantorel::core::document {

namespace {

using assembly::regen::LoadedSource;
using assembly::solver::Pose;
using kernel::api::KernelError;
using kernel::api::ShapeHandle;

// The pose stores its rotation row by row and the matrix is built from columns, hence the stride
// of three. For a quarter turn about z, {0,-1,0, 1,0,0, 0,0,1}, the first column is {0,1,0}: the x
// axis lands on y.
kernel::core::Matrix4 placement_matrix4(const Pose& p) {
  const auto& r = p.rotation;
  const auto& t = p.translation;
  return kernel::core::Matrix4::from_cols({r[0], r[3], r[6], 0}, {r[1], r[4], r[7], 0}, {r[2], r[5], r[8], 0},
                                          {t.x, t.y, t.z, 1});
}

// The comparison is exact, without a tolerance, so even a tiny shift or turn counts as a move.
bool is_identity(const Pose& p) {
  return p.rotation == assembly::solver::kIdentityRotation && p.translation == assembly::solver::Vec3{0, 0, 0};
}

// Points need the shift and normals do not, since a direction has no position. An incomplete
// triple at the end of the list stays as it is.
void map_points(std::vector<float>& values, const Pose& p, bool translate) {
  const auto& r = p.rotation;
  const double tx = translate ? p.translation.x : 0.0;
  const double ty = translate ? p.translation.y : 0.0;
  const double tz = translate ? p.translation.z : 0.0;
  for (std::size_t i = 0; i + 2 < values.size(); i += 3) {
    // The old coordinates are read before any is overwritten, because each new one depends on all
    // three.
    const double x = values[i], y = values[i + 1], z = values[i + 2];
    values[i] = static_cast<float>(r[0] * x + r[1] * y + r[2] * z + tx);
    values[i + 1] = static_cast<float>(r[3] * x + r[4] * y + r[5] * z + ty);
    values[i + 2] = static_cast<float>(r[6] * x + r[7] * y + r[8] * z + tz);
  }
}

// The fresh import of a STEP component's file; none when it cannot be had.
std::optional<kernel::api::StepImportResult> import_again(const kernel::api::KernelOperations& ops,
                                                          const LoadedSource& model) {
  // The loaded source of a STEP component is not used for its solids; they come from reading the
  // file again, which needs a path, a readable file and a kernel with direct editing.
  if (!model.source_path) return std::nullopt;
  auto bytes = read_file_capped(*model.source_path);
  if (!bytes) return std::nullopt;
  const kernel::api::DirectEditOperations* direct = ops.direct_edit();
  if (direct == nullptr) return std::nullopt;
  try {
    auto imported = direct->import_step(*bytes);
    if (!imported) return std::nullopt;
    return std::move(imported).value();
  } catch (const kernel::Cancelled&) {
    // Must come before the catch-all, which would turn a cancel into "no import" and let the
    // export go on with a warning.
    throw;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

KernelError export_crash_error(const std::exception_ptr& crash) {
  return kernel::api::crash_error("export", crash_text(crash));
}

kernel::api::KernelResult<ShapeHandle> place_body(const kernel::api::KernelOperations& ops, const ShapeHandle& body,
                                                  const Pose& placement) {
  try {
    return ops.transform(body, placement_matrix4(placement));
  } catch (const kernel::Cancelled&) {
    // A cancel goes on to export_model, which answers it as cancelled; the catch-all below would
    // report it as a crash.
    throw;
  } catch (...) {
    return base::Err(export_crash_error(std::current_exception()));
  }
}

kernel::meshing::DisplayMesh placed_mesh(const kernel::meshing::DisplayMesh& mesh, const Pose& placement) {
  // The source mesh may be placed several times by different components, so it is copied and never
  // changed. Indices need no change, as the points keep their order.
  kernel::meshing::DisplayMesh out = mesh;
  map_points(out.positions, placement, true);
  map_points(out.normals, placement, false);
  map_points(out.edge_points, placement, true);
  return out;
}

std::vector<kernel::meshing::DisplayMesh> placed_body_meshes(const LoadedSource& model, const Pose& placement) {
  std::vector<kernel::meshing::DisplayMesh> out;
  out.reserve(model.bodies.size());
  for (const auto& body : model.bodies) {
    // A body without a mesh is skipped, so the result can be shorter than the body list and its
    // positions do not have to match.
    if (body.mesh) out.push_back(placed_mesh(*body.mesh, placement));
  }
  return out;
}

// When placing fails, the lists keep what was appended before the failure; the caller gives up the
// whole export then.
base::Result<void, KernelError> collect_step_component_solids(const kernel::api::KernelOperations& ops,
                                                              const LoadedSource& model, const Pose& placement,
                                                              const std::string& id_path,
                                                              const std::string& name_path,
                                                              std::vector<ShapeHandle>& solids,
                                                              std::vector<std::string>& warnings) {
  const std::string who = "component " + id_path + " (" + name_path + ")";
  switch (model.kind) {
    case assembly::ComponentSourceKind::kPart:
      for (const auto& body : model.bodies) {
        if (!body.solid) {
          warnings.push_back(who + " body " + body.id +
                             " has no B-rep geometry and was left out of the STEP file; export STL or 3MF to include it");
          continue;
        }
        auto placed = place_body(ops, *body.solid, placement);
        if (!placed) return base::Err(std::move(placed).error());
        solids.push_back(std::move(placed).value());
      }
      return {};
    case assembly::ComponentSourceKind::kStep: {
      // The file is imported once for the component, and its bodies below pick their shells from
      // that result.
      const std::optional<kernel::api::StepImportResult> fresh = import_again(ops, model);
      if (!fresh) {
        warnings.push_back(who +
                           " is an imported STEP model whose exact geometry could not be read again, so it was left "
                           "out of the STEP file; export STL or 3MF to include it");
        return {};
      }
      for (const auto& body : model.bodies) {
        // The number in the body id selects the shell, so two ids that read as the same number
        // give the same shell twice. An id without a number, or one past the last shell, gives
        // only a warning.
        const std::optional<std::size_t> n = assembly::body_index(body.id);
        if (!n || *n >= fresh->bodies.size()) {
          warnings.push_back(who + " body " + body.id +
                             " could not be matched to its STEP shell and was left out of the STEP file");
          continue;
        }
        const ShapeHandle& shape = fresh->bodies[*n].shape;
        // No reason means an exact shell, which the kernel can move. A mesh-only shell is written
        // as it is when no move is needed and left out otherwise, because writing it unmoved would
        // put it in the wrong place.
        const std::optional<std::string> reason = ops.mesh_only_reason(shape);
        if (!reason) {
          auto placed = place_body(ops, shape, placement);
          if (!placed) return base::Err(std::move(placed).error());
          solids.push_back(std::move(placed).value());
        } else if (is_identity(placement)) {
          solids.push_back(shape);
          warnings.push_back(who + " body " + body.name + " is mesh-only (" + *reason +
                             "); it was written as its raw shell, not as an exact solid");
        } else {
          warnings.push_back(who + " body " + body.name + " is mesh-only (" + *reason +
                             ") and cannot be moved into the STEP file; it was left out (export STL or 3MF to "
                             "include it)");
        }
      }
      return {};
    }
    case assembly::ComponentSourceKind::kAssembly:
      for (const assembly::regen::NestedComponent& child : model.members) {
        if (!child.source) continue;
        // The child's pose is relative to the sub-assembly, so it is applied first and the outer
        // one after it. A child at z 5 in a frame at x 100 ends at (100, 0, 5).
        auto done = collect_step_component_solids(ops, *child.source,
                                                  assembly::solver::compose_pose(placement, child.placement),
                                                  id_path + "/" + child.id, name_path + " \u203a " + child.name,
                                                  solids, warnings);
        if (!done) return done;
      }
      return {};
  }
  // Reached only by a kind outside the enumerators above; it adds nothing.
  return {};
}

}  // namespace vantorel::core::document
