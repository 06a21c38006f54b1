#include "kernel/solid/pipeline/operand_mesh.hpp"

#include "kernel/meshing/shell_tessellation.hpp"

namespace vantorel::kernel::solid {

mesh::TessellationOptions boolean_tessellation_options(double tol) {
  mesh::TessellationOptions o;
  o.normal_angle_limit = std::nullopt;
  o.quad_plane_tolerance = 0.01;
  o.quad_score_limit = 1.0;
  o.normal_merge_angle = 0.7853981633974483;
  o.split_min_area = 1e-12;
  o.split_max_corner_angle = (175.0 * 3.141592653589793) / 180.0;
  o.structuring = mesh::StructuringMode::kNone;
  o.tolerance = tol;
  o.search_trials = 100;
  o.size_tolerance = 0.0;
  // These meshes only decide (face pairs, crossing seeds that are brought
  // onto the exact surfaces, inside or outside): the chord tolerance bounds
  // every decision, so a straight direction gets no rows of its own.
  o.bending_grids = true;
  o.chord_grids = true;
  return o;
}

std::size_t count_faces_without_mesh(std::span<const topology::MeshedFace> faces) {
  std::size_t n = 0;
  for (const topology::MeshedFace& f : faces)
    if (!f.surface_handle().read([](const topology::FaceMesh& m) { return m.has_value(); })) ++n;
  return n;
}

std::vector<topology::MeshedFace> tessellate_operand_with(const double& tol,
                                                          std::span<const topology::Face> faces,
                                                          const TessellationPass& first,
                                                          const TessellationPass& retry) {
  topology::MeshedShell pass1 = first(faces, boolean_tessellation_options(tol));
  const std::size_t missing1 = count_faces_without_mesh(pass1.faces);
  if (missing1 == 0) return std::move(pass1.faces);
  topology::MeshedShell pass2 = retry(faces, boolean_tessellation_options(tol));
  if (count_faces_without_mesh(pass2.faces) < missing1) return std::move(pass2.faces);
  return std::move(pass1.faces);
}

std::vector<topology::MeshedFace> tessellate_operand(const double& tol,
                                                     std::span<const topology::Face> faces) {
  return tessellate_operand_with(
      tol, faces,
      [](std::span<const topology::Face> f, const mesh::TessellationOptions& o) {
        return meshing::triangulate_shells(f, o);
      },
      [](std::span<const topology::Face> f, const mesh::TessellationOptions& o) {
        return meshing::triangulate_shells_retry(f, o);
      });
}

}  // namespace vantorel::kernel::solid
