#include "kernel/adapter/booleans/coaxial_cylinders.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <unordered_set>
#include <variant>
#include <vector>

#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/booleans/boolean_acceptance.hpp"
#include "kernel/adapter/booleans/boolean_calls.hpp"
#include "kernel/adapter/booleans/coincident_faces.hpp"
#include "kernel/adapter/booleans/curved_predecision.hpp"
#include "kernel/adapter/booleans/face_forms.hpp"
#include "kernel/adapter/booleans/face_planes.hpp"
#include "kernel/adapter/booleans/normalized_boolean.hpp"
#include "kernel/adapter/booleans/plain_cylinders.hpp"
#include "kernel/adapter/booleans/tolerances.hpp"
#include "kernel/adapter/modeling/primitives.hpp"
#include "kernel/modeling/curve_search.hpp"

namespace vantorel::kernel::adapter {

namespace {

using api::BooleanKind;
using api::ShapeHandle;
using core::Point3;
using core::Vector3;
using topology::Shell;
using topology::Solid;

// The model lengths the steps compare with, from the operands' size.
struct CoaxialLengths {
  double size;     // the larger operand diagonal
  double surface;  // one surface: the pre-decision's mesh-free match
  double chord;    // O's face meshes, as the pre-decision meshes them
  double inside;   // a vertex lies inside Δ by more than this
};

CoaxialLengths coaxial_lengths(double size) {
  return {size, kCoaxialSurfaceMatch * size, predecision_chord(size), kCoaxialInside * size};
}

// Whether some vertex of O's face meshes lies inside Δ between radii r and
// `offset`, over T's caps.
bool vertex_inside_annulus(const Solid& o, const PlainCylinder& t, double offset, const CoaxialLengths& l) {
  const double lo = std::min(t.wall.radius, offset) + l.inside;
  const double hi = std::max(t.wall.radius, offset) - l.inside;
  for (const FaceMesh& face : mesh_body_faces(o.boundaries(), l.chord))
    for (const Triangle& tri : face.triangles)
      for (const Point3& p : tri) {
        const Vector3 w = p - t.base;
        const double along = core::dot(w, t.wall.axis);
        if (along < -l.inside || along > t.height + l.inside) continue;
        const double radial = core::magnitude(w - along * t.wall.axis);
        if (radial > lo && radial < hi) return true;
      }
  return false;
}

// O − T (or O ∩ T) through T± of radius `offset`, when O has no material in
// Δ; for a union, (O − T±) ∪ T.
std::optional<ShapeHandle> through_offset(const Solid& o, const Solid& t_solid, const PlainCylinder& t,
                                          double offset, BooleanKind kind, const CoaxialLengths& l,
                                          const CoaxialBoolean& boolean) {
  const KernelResult<Solid> widened = build_cylinder_solid(t.base, t.wall.axis, offset, t.height);
  if (!widened) return std::nullopt;
  const BooleanKind first = kind == BooleanKind::Intersect ? BooleanKind::Intersect : BooleanKind::Cut;
  KernelResult<ShapeHandle> r = boolean(o, *widened, first, false);
  const Solid* x = answered_solid(r);
  if (!x) return std::nullopt;
  AnalyticForm offset_wall = t.wall;
  offset_wall.radius = offset;
  if (has_face_on(*x, offset_wall, l.size, l.surface)) return std::nullopt;
  if (vertex_inside_annulus(o, t, offset, l)) return std::nullopt;
  if (kind != BooleanKind::Union) return std::move(*r);
  KernelResult<ShapeHandle> united = boolean(*x, t_solid, BooleanKind::Union, true);
  if (!united) return std::nullopt;
  return std::move(*united);
}

}  // namespace

std::optional<ShapeHandle> coaxial_cylinder_boolean(const Solid& a, const Solid& b, BooleanKind kind,
                                                    double size, const CoaxialBoolean& boolean) {
  const CoaxialLengths l = coaxial_lengths(size);
  // A cut takes only the tool as T; the other two are symmetric.
  std::vector<std::pair<const Solid*, const Solid*>> roles{{&a, &b}};
  if (kind != BooleanKind::Cut) roles.emplace_back(&b, &a);
  for (const auto& [o, t_solid] : roles) {
    const std::optional<PlainCylinder> t = plain_cylinder(*t_solid, size, l.surface);
    if (!t || !has_face_on(*o, t->wall, size, l.surface)) continue;
    for (const double side : {1.0, -1.0}) {
      const double offset = t->wall.radius * (1.0 + side * kCoaxialOffset);
      std::optional<ShapeHandle> r = through_offset(*o, *t_solid, *t, offset, kind, l, boolean);
      if (!r) continue;
      const KernelResult<const Solid*> x = solid_from_shape(*r);
      if (x && exact_volume_fits(a, b, **x, kind)) return r;
    }
  }
  return std::nullopt;
}

}  // namespace vantorel::kernel::adapter
