#include "kernel/solid/pipeline/operand_mesh.hpp"

#include <optional>
#include <variant>

#include "kernel/geometry/control_net.hpp"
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

namespace {

// The faces of one side that are not planes: their control net boxes, and
// whether one of them has none.
struct CurvedFaces {
  std::vector<geometry::NetBox> boxes;
  bool unbounded = false;
  bool empty() const { return boxes.empty() && !unbounded; }

  void add(std::span<const topology::Face> faces) {
    for (const topology::Face& face : faces)
      face.surface_handle().read([&](const geometry::Surface& s) {
        if (std::holds_alternative<geometry::Plane>(s.kind)) return;
        if (const std::optional<geometry::NetBox> box = geometry::control_net_bounds(s))
          boxes.push_back(*box);
        else
          unbounded = true;
      });
  }
};

bool boxes_meet(const geometry::NetBox& a, const geometry::NetBox& b) {
  return a.first.x <= b.second.x && b.first.x <= a.second.x && a.first.y <= b.second.y &&
         b.first.y <= a.second.y && a.first.z <= b.second.z && b.first.z <= a.second.z;
}

bool apart(const CurvedFaces& a, const CurvedFaces& b) {
  if (a.empty() || b.empty()) return true;
  if (a.unbounded || b.unbounded) return false;
  for (const geometry::NetBox& x : a.boxes)
    for (const geometry::NetBox& y : b.boxes)
      if (boxes_meet(x, y)) return false;
  return true;
}

}  // namespace

bool curved_faces_apart(std::span<const topology::Face> faces_a,
                        std::span<const topology::Face> faces_b) {
  CurvedFaces a, b;
  a.add(faces_a);
  b.add(faces_b);
  return apart(a, b);
}

bool curved_faces_apart(std::span<const topology::Shell> shells_a,
                        std::span<const topology::Shell> shells_b) {
  CurvedFaces a, b;
  for (const topology::Shell& shell : shells_a) a.add(shell.faces);
  for (const topology::Shell& shell : shells_b) b.add(shell.faces);
  return apart(a, b);
}

std::vector<topology::MeshedFace> tessellate_operand_with(const double& tol,
                                                          std::span<const topology::Face> faces,
                                                          const TessellationPass& first,
                                                          const TessellationPass& retry,
                                                          bool ruled) {
  mesh::TessellationOptions options = boolean_tessellation_options(tol);
  options.ruled_chord_grids = ruled;
  topology::MeshedShell pass1 = first(faces, options);
  const std::size_t missing1 = count_faces_without_mesh(pass1.faces);
  if (missing1 == 0) return std::move(pass1.faces);
  topology::MeshedShell pass2 = retry(faces, options);
  if (count_faces_without_mesh(pass2.faces) < missing1) return std::move(pass2.faces);
  return std::move(pass1.faces);
}

std::vector<topology::MeshedFace> tessellate_operand(const double& tol,
                                                     std::span<const topology::Face> faces,
                                                     bool ruled) {
  return tessellate_operand_with(
      tol, faces,
      [](std::span<const topology::Face> f, const mesh::TessellationOptions& o) {
        return meshing::triangulate_shells(f, o);
      },
      [](std::span<const topology::Face> f, const mesh::TessellationOptions& o) {
        return meshing::triangulate_shells_retry(f, o);
      },
      ruled);
}

}  // namespace vantorel::kernel::solid
