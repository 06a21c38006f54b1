#include "kernel/io/step_face_meshing.hpp"

#include <memory>
#include <utility>

#include "kernel/io/step_edge_uv.hpp"
#include "kernel/io/step_uv_searches.hpp"

namespace vantorel::kernel::io {

meshing::ImportedMeshingServices step_meshing_services() {
  meshing::ImportedMeshingServices services;
  // One set of searches shared by every copy of the function; the face jobs
  // call it from several threads at once, and it only reads them.
  auto searches = std::make_shared<const UvSearches>(step_uv_searches());
  services.edge_uv = [searches](const meshing::StepCurve& curve,
                                const meshing::StepSurface& surface, double tolerance) {
    return edge_uv_polyline(curve, surface, tolerance, *searches);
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

}  // namespace vantorel::kernel::io
