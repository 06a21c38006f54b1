/*
 * Maps a body's geometry by an affine matrix and wraps the result as a new handle. Control enters
 * at transform_operation, which has matrix_refusal check the numbers first and then picks a path
 * by the kind of shape: a single face, a solid, or a mesh-only body. The sign of the determinant
 * is taken once and handed down, because each path has to turn its faces over itself. Solids are
 * mapped shell by shell and then get their source's stable ids back, while mesh-only bodies have
 * their mass measured afresh from the moved mesh.
 */
#include "kernel/adapter/modeling/body_transform.hpp"

#include <any>
#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <variant>

#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/modeling/face_copies.hpp"
#include "kernel/adapter/modeling/modeling_frame.hpp"
#include "kernel/geometry/transformed.hpp"
#include "kernel/topology/compressed_shell.hpp"

namespace vantorel::kernel::adapter {

using core::Matrix4;
using core::Point3;
using topology::Edge;
using topology::Face;
using topology::Wire;

namespace {

// The order of the tests matters. A NaN compares false against the determinant threshold and
// unequal to the wanted last row, so without the finite test first it would be reported as a
// matrix that is not affine. A last row of zeros counts as singular, since that test runs before
// the affine one.
std::optional<KernelError> matrix_refusal(const Matrix4& m) {
  for (std::size_t r = 0; r < 4; ++r)
    for (std::size_t c = 0; c < 4; ++c)
      if (!std::isfinite(m(r, c))) return KernelError::invalid("transform matrix is not finite");
  // A determinant that overflows to inf or NaN is not refused here.
  if (std::abs(m.determinant()) < kSingularDeterminant)
    return KernelError::invalid("transform matrix is singular");
  if (m(3, 0) != 0.0 || m(3, 1) != 0.0 || m(3, 2) != 0.0 || m(3, 3) != 1.0)
    return KernelError::invalid(
        "transform matrix is not affine (its last row must be (0, 0, 0, 1))");
  return std::nullopt;
}

// Entries are stored by column, so c[3] holds the translation and c[i][3] the last row. After
// matrix_refusal has passed, that row is (0, 0, 0, 1), so w is 1 for a finite point and the
// division changes nothing.
Point3 mapped_point(const Matrix4& m, const Point3& p) {
  const auto& c = m.cols;
  const double w = c[0][3] * p.x + c[1][3] * p.y + c[2][3] * p.z + c[3][3];
  return Point3((c[0][0] * p.x + c[1][0] * p.y + c[2][0] * p.z + c[3][0]) / w,
                (c[0][1] * p.x + c[1][1] * p.y + c[2][1] * p.z + c[3][1]) / w,
                (c[0][2] * p.x + c[1][2] * p.y + c[2][2] * p.z + c[3][2]) / w);
}

// The moved face with the stable ids of its source: the face's own and
// that of every edge use (edge stable ids live in the uses).
Face with_source_ids(const Face& moved, const Face& source, bool mirrored) {
  // Wires and edge uses are paired purely by index, so moved must list them in the same order and
  // number as source.
  std::vector<Wire> wires;
  wires.reserve(moved.boundaries().size());
  for (std::size_t w = 0; w < moved.boundaries().size(); ++w) {
    const Wire& from = source.boundaries()[w];
    const Wire& to = moved.boundaries()[w];
    Wire wire;
    wire.reserve(to.size());
    for (std::size_t k = 0; k < to.size(); ++k) {
      Edge e = to.at(k);
      e.set_stable_id(from.at(k).stable_id());
      wire.push_back(std::move(e));
    }
    wires.push_back(std::move(wire));
  }
  Face face = Face::new_unchecked(std::move(wires), moved.surface_handle());
  // The result's flag must be moved's flag, flipped when mirrored. Starting from true, it has to
  // become false in two cases: moved true with a mirror, and moved false without one. Both are the
  // cases where the two values are equal.
  if (moved.orientation() == mirrored) face.invert();  // new_unchecked starts true
  face.set_stable_id(source.stable_id());
  return face;
}

topology::Solid moved_solid(const topology::Solid& solid, const Matrix4& m, bool mirrored) {
  std::vector<topology::Shell> shells = map_shells(solid.boundaries(), m);
  for (std::size_t s = 0; s < shells.size(); ++s)
    for (std::size_t f = 0; f < shells[s].faces.size(); ++f)
      shells[s].faces[f] = with_source_ids(shells[s].faces[f], solid.boundaries()[s].faces[f], mirrored);
  topology::Solid moved = topology::Solid::new_unchecked(std::move(shells));
  moved.set_id_allocator(solid.id_allocator());
  return moved;
}

topology::CompressedShell moved_exact_shell(const topology::CompressedShell& shell, const Matrix4& m,
                                            bool mirrored) {
  // The curves and surfaces are changed in place below, so the work is done on a deep copy and the
  // caller's shell keeps its geometry.
  topology::CompressedShell out = topology::deep_copy(shell);
  for (Point3& p : out.vertices) p = mapped_point(m, p);
  for (topology::CompressedEdge& e : out.edges) geometry::transform_by(e.curve, m);
  for (topology::CompressedFace& f : out.faces) {
    geometry::transform_by(f.surface, m);
    if (mirrored) f.orientation = !f.orientation;
  }
  return out;
}

ShapeHandle moved_mesh_only(const meshing::MeshOnlyBody& body, const Matrix4& m, bool mirrored) {
  auto moved = std::make_shared<meshing::MeshOnlyBody>();
  moved->mesh = meshing::transformed(body.mesh, m);
  moved->reason = body.reason;
  // Only a CompressedShell is carried over; a source of another type leaves the moved body without
  // one.
  if (body.source)
    if (const auto* shell = std::any_cast<topology::CompressedShell>(&*body.source))
      moved->source = std::any(moved_exact_shell(*shell, m, mirrored));
  moved->closed = body.closed;
  moved->mass = meshing::mesh_mass_properties(std::span<const meshing::DisplayMesh>(&moved->mesh, 1));
  // An open mesh encloses nothing, so its volume is set to 0 whatever the measurement gave; its
  // other mass properties stay as measured.
  moved->mass.volume = body.closed ? std::abs(moved->mass.volume) : 0.0;
  return make_mesh_only_handle(std::move(moved));
}

}  // namespace

KernelResult<api::ShapeHandle> transform_operation(const api::ShapeHandle& body, const Matrix4& m) {
  return framed_on_numbers(
      kTransformLabel, [&] { return matrix_refusal(m); },
      [&]() -> KernelResult<ShapeHandle> {
        const bool mirrored = m.determinant() < 0;
        const KernelShape* shape = kernel_shape(body);
        if (shape == nullptr)
          return base::Err(KernelError{std::string(kForeignShapeMessage), std::nullopt,
                                       KernelErrorKind::Unsupported});
        if (const auto* face = std::get_if<KernelShape::Face>(&shape->kind)) {
          Face moved = transformed_face(face->face, m);
          // A lone face does not pass through with_source_ids, so the turn for a mirror is made
          // here.
          if (mirrored) moved.invert();
          return wrap_body(std::move(moved));
        }
        if (const auto* solid = std::get_if<KernelShape::Solid>(&shape->kind))
          return wrap_body(moved_solid(solid->solid(), m, mirrored));
        return moved_mesh_only(*std::get<KernelShape::MeshOnly>(shape->kind).body, m, mirrored);
      });
}

}  // namespace vantorel::kernel::adapter
