/*
 * Turns one body and a list of placement matrices into one named body per placement. Each result
 * starts with the input's own handle, which is replaced only when the matrix is not the identity
 * and the handle holds an exact solid or a mesh-only body. Those two kinds are rebuilt as new
 * bodies and the input is left unmoved, so every placement starts from the same geometry and
 * matrices never accumulate.
 */
#include "kernel/adapter/import/placed_instances.hpp"

#include <any>
#include <cmath>
#include <memory>
#include <utility>

#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/geometry/transformed.hpp"
#include "kernel/meshing/imported_body_mesh.hpp"
#include "kernel/solid/pipeline/operand_copies.hpp"
#include "kernel/topology/compressed_shell.hpp"

namespace vantorel::kernel::adapter {

namespace {

// Multiplies (x, y, z, 1) by the matrix and divides by the fourth component, which must not be
// zero. With a bottom row of 0 0 0 1 the divisor is 1.
core::Point3 moved_point(const core::Matrix4& m, const core::Point3& p) {
  double out[4];
  for (std::size_t r = 0; r < 4; ++r)
    out[r] = m(r, 0) * p.x + m(r, 1) * p.y + m(r, 2) * p.z + m(r, 3);
  return {out[0] / out[3], out[1] / out[3], out[2] / out[3]};
}

topology::CompressedShell moved_shell(const topology::CompressedShell& shell,
                                      const core::Matrix4& m) {
  // The loops below edit in place, hence the copy. Vertices, curves and surfaces must all take the
  // same matrix, or edges would leave their faces.
  topology::CompressedShell out = topology::deep_copy(shell);
  for (core::Point3& p : out.vertices) p = moved_point(m, p);
  for (auto& edge : out.edges) geometry::transform_by(edge.curve, m);
  for (auto& face : out.faces) geometry::transform_by(face.surface, m);
  return out;
}

api::ShapeHandle moved_mesh_body(const meshing::MeshOnlyBody& body, const core::Matrix4& m) {
  auto out = std::make_shared<meshing::MeshOnlyBody>();
  out->mesh = meshing::transformed(body.mesh, m);
  out->reason = body.reason;
  out->closed = body.closed;
  if (body.source) {
    // The pointer form of any_cast gives null for another type instead of throwing; such a source
    // is passed on as it is.
    if (const auto* shell = std::any_cast<topology::CompressedShell>(&*body.source))
      out->source = std::any(moved_shell(*shell, m));
    else
      out->source = body.source;
  }
  out->mass = meshing::mesh_mass_properties(std::span<const meshing::DisplayMesh>(&out->mesh, 1));
  out->mass.volume = body.closed ? std::abs(out->mass.volume) : 0.0;
  return make_mesh_only_handle(std::move(out));
}

api::ShapeHandle moved_solid(const topology::Solid& solid, const core::Matrix4& m) {
  // A negative determinant means a reflection: diag(-1, 1, 1) gives -1. Faces moved by it would
  // point inward, so each is inverted.
  const bool mirrors = m.determinant() < 0.0;
  std::vector<topology::Shell> shells;
  shells.reserve(solid.boundaries().size());
  for (const topology::Shell& shell : solid.boundaries()) {
    solid::TransformMaps maps;
    topology::Shell moved;
    solid::transform_shell_faces(shell.faces, m, maps, moved.faces);
    if (mirrors)
      for (topology::Face& face : moved.faces) face.invert();
    shells.push_back(std::move(moved));
  }
  return make_solid_handle(topology::Solid::new_unchecked(std::move(shells)));
}

}  // namespace

std::vector<PlacedBody> place_body_instances(PlacedBody body,
                                             std::span<const io::load::WorldPlacement> placements) {
  std::vector<PlacedBody> out;
  const std::size_t n = placements.size();
  out.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    PlacedBody instance{
        n == 1 ? body.name
               : body.name + " (" + std::to_string(k + 1) + " of " + std::to_string(n) + ")",
        body.body, body.flag};
    const core::Matrix4& m = placements[k].transform;
    // Null stands for both "nothing to move" and "no shape of ours"; either way the shared handle
    // stays.
    const KernelShape* shape = meshing::is_identity(m) ? nullptr : kernel_shape(body.body);
    if (shape) {
      if (const auto* solid = std::get_if<KernelShape::Solid>(&shape->kind))
        instance.body = moved_solid(solid->solid(), m);
      else if (const auto* mesh = std::get_if<KernelShape::MeshOnly>(&shape->kind))
        instance.body = moved_mesh_body(*mesh->body, m);
    }
    out.push_back(std::move(instance));
  }
  return out;
}

}  // namespace vantorel::kernel::adapter
