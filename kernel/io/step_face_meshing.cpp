/*
 * Connects the general meshing of imported bodies to the STEP geometry code. step_meshing_services
 * bundles three functions: one that gives an edge's (u, v) polyline, one that checks a face, and
 * one that transforms a body's geometry. Both mesh_imported_step_bodies overloads build that
 * bundle anew for each call and pass everything else through, so results and notices are written
 * by the meshing they call.
 */
#include "kernel/io/step_face_meshing.hpp"

#include <memory>
#include <string>
#include <utility>

#include "base/checked.hpp"
#include "kernel/io/imported/step_conversion.hpp"
#include "kernel/io/imported/step_transform.hpp"
#include "kernel/io/step_edge_uv.hpp"
#include "kernel/io/step_uv_searches.hpp"

namespace vantorel::kernel::io {

// Stops at the first refusal, so a face with several bad parts reports one sentence, the surface's
// before any edge's. An edge shared by two faces is checked for each of them.
std::optional<std::string> step_face_check(const meshing::StepBodyGeometry& geometry,
                                           std::size_t face) {
  const meshing::StepFace& f = base::checked_at(geometry.faces, face);
  if (std::optional<StepConversionError> e = check_step_surface(f.surface))
    return "surface: " + e->message;
  for (const meshing::StepWire& wire : f.wires)
    for (const meshing::StepEdgeUse& use : wire) {
      // An index past the curve list gets no sentence here. Testing it before the cast also keeps
      // the subscript below in range.
      if (use.edge >= geometry.curves.size()) continue;
      if (std::optional<StepConversionError> e =
              check_step_curve(geometry.curves[static_cast<std::size_t>(use.edge)]))
        return "edge " + std::to_string(use.edge) + ": " + e->message;
    }
  return std::nullopt;
}

meshing::ImportedMeshingServices step_meshing_services() {
  meshing::ImportedMeshingServices services;
  // One set of searches shared by every copy of the function; the face jobs
  // call it from several threads at once, and it only reads them.
  auto searches = std::make_shared<const UvSearches>(step_uv_searches());
  // Capturing the pointer by value keeps the searches alive as long as any copy of this function,
  // beyond the return from here.
  services.edge_uv = [searches](const meshing::StepCurve& curve,
                                const meshing::StepSurface& surface, double tolerance) {
    return edge_uv_polyline(curve, surface, tolerance, *searches);
  };
  services.face_check = step_face_check;
  // Works in place and applies one matrix to curves and surfaces alike; moving only one of them
  // would pull the edges off their faces. Wires refer to curves by index and need no change.
  services.transform = [](meshing::StepBodyGeometry& geometry, const core::Matrix4& m) {
    for (meshing::StepCurve& curve : geometry.curves) transform_by(curve, m);
    for (meshing::StepFace& face : geometry.faces) transform_by(face.surface, m);
  };
  return services;
}

void mesh_imported_step_bodies(std::optional<meshing::ImportedBodyMesh>& result,
                               std::string_view name,
                               std::optional<std::span<const topology::Face>> exact_faces,
                               const meshing::StepBodyGeometry& geometry,
                               std::optional<std::any> source, double tolerance,
                               std::string_view reason,
                               std::vector<meshing::ImportIssue>& notices) {
  meshing::mesh_imported_bodies(result, name, exact_faces, geometry, std::move(source), tolerance,
                                reason, notices, step_meshing_services());
}

// geometry_of is handed on without being called, so no geometry is built at this level.
void mesh_imported_step_bodies(std::optional<meshing::ImportedBodyMesh>& result,
                               std::string_view name,
                               std::optional<std::span<const topology::Face>> exact_faces,
                               const std::function<meshing::StepBodyGeometry()>& geometry_of,
                               std::optional<std::any> source, double tolerance,
                               std::string_view reason,
                               std::vector<meshing::ImportIssue>& notices) {
  meshing::mesh_imported_bodies(result, name, exact_faces, geometry_of, std::move(source),
                                tolerance, reason, notices, step_meshing_services());
}

}  // namespace vantorel::kernel::io
