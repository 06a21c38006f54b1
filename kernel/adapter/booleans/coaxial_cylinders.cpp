#include "kernel/adapter/booleans/coaxial_cylinders.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/booleans/boolean_acceptance.hpp"
#include "kernel/adapter/booleans/boolean_calls.hpp"
#include "kernel/adapter/booleans/coincident_faces.hpp"
#include "kernel/adapter/booleans/curved_predecision.hpp"
#include "kernel/adapter/booleans/face_forms.hpp"
#include "kernel/adapter/booleans/face_planes.hpp"
#include "kernel/adapter/booleans/tolerances.hpp"
#include "kernel/adapter/modeling/primitives.hpp"

namespace vantorel::kernel::adapter {

namespace {

using api::BooleanKind;
using api::ShapeHandle;
using core::Point3;
using core::Vector3;
using topology::Shell;
using topology::Solid;

// T as the header names it: base = o + t0·n, height = t1 − t0.
struct PlainCylinder {
  AnalyticForm wall;
  Point3 base;
  double height = 0.0;
};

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

std::vector<std::optional<AnalyticForm>> face_forms(const Solid& s, double size) {
  std::vector<std::optional<AnalyticForm>> forms;
  for (const Shell& shell : s.boundaries())
    for (const topology::Face& face : shell.faces) forms.push_back(analytic_face_form(face, size));
  return forms;
}

bool has_face_on(const Solid& s, const AnalyticForm& cylinder, double size, double e) {
  for (const std::optional<AnalyticForm>& f : face_forms(s, size))
    if (f && f->kind == AnalyticFormKind::Cylinder && same_curved_surface(*f, cylinder, e)) return true;
  return false;
}

// The cap heights of T's plane faces along the wall's axis, when there are
// exactly two and every plane face is square to the axis.
std::optional<std::array<double, 2>> cap_heights(const Solid& s, const AnalyticForm& wall, double e) {
  std::vector<double> heights;
  for (const FacePlane& p : face_planes(s.boundaries())) {
    if (!p.plane) continue;
    if (std::abs(core::dot(p.normal, wall.axis)) < 1.0 - kFineParallelSine) return std::nullopt;
    const double t = core::dot(p.point - wall.origin, wall.axis);
    if (std::none_of(heights.begin(), heights.end(), [&](double h) { return std::abs(h - t) <= e; }))
      heights.push_back(t);
  }
  if (heights.size() != 2) return std::nullopt;
  return std::array<double, 2>{std::min(heights[0], heights[1]), std::max(heights[0], heights[1])};
}

std::optional<PlainCylinder> plain_cylinder(const Solid& s, double size, double e) {
  if (s.boundaries().size() != 1) return std::nullopt;
  std::optional<AnalyticForm> wall;
  const std::vector<std::optional<AnalyticForm>> forms = face_forms(s, size);
  const std::vector<FacePlane> planes = face_planes(s.boundaries());
  for (std::size_t k = 0; k < forms.size(); ++k) {
    if (!forms[k]) {
      if (k >= planes.size() || !planes[k].plane) return std::nullopt;
      continue;
    }
    if (forms[k]->kind != AnalyticFormKind::Cylinder) return std::nullopt;
    if (!wall) wall = forms[k];
    else if (!same_curved_surface(*wall, *forms[k], e)) return std::nullopt;
  }
  if (!wall) return std::nullopt;
  const std::optional<std::array<double, 2>> caps = cap_heights(s, *wall, e);
  if (!caps) return std::nullopt;
  const PlainCylinder t{*wall, wall->origin + (*caps)[0] * wall->axis, (*caps)[1] - (*caps)[0]};
  // The whole round rod, not a sector or a tube of it.
  const double full = std::numbers::pi * t.wall.radius * t.wall.radius * t.height;
  const std::optional<double> v = solid_volume(s);
  if (!v || std::abs(*v - full) > kCoaxialVolumeShare * full) return std::nullopt;
  return t;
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

const Solid* solid_of(const KernelResult<ShapeHandle>& r) {
  if (!r) return nullptr;
  const KernelResult<const Solid*> s = solid_from_shape(*r);
  return s ? *s : nullptr;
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
  const Solid* x = solid_of(r);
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

namespace {

// Whether `inner` lies inside `outer` within e.
bool lies_within(const PlainCylinder& inner, const PlainCylinder& outer, double e) {
  const Vector3 k = outer.wall.axis;
  if (!(core::magnitude(core::cross(k, inner.wall.axis)) <= kFineParallelSine)) return false;
  const Vector3 w = inner.base - outer.base;
  const double d = core::magnitude(w - core::dot(w, k) * k);
  if (!(d + inner.wall.radius <= outer.wall.radius + e)) return false;
  const double t0 = core::dot(w, k);
  const double t1 = t0 + inner.height * core::dot(inner.wall.axis, k);
  return std::min(t0, t1) >= -e && std::max(t0, t1) <= outer.height + e;
}

}  // namespace

std::optional<unsigned> nested_plain_cylinders(const Solid& a, const Solid& b, double size) {
  const double e = kCoaxialSurfaceMatch * size;
  const std::optional<PlainCylinder> ca = plain_cylinder(a, size, e);
  if (!ca) return std::nullopt;
  const std::optional<PlainCylinder> cb = plain_cylinder(b, size, e);
  if (!cb) return std::nullopt;
  if (lies_within(*cb, *ca, e)) return 0u;
  if (lies_within(*ca, *cb, e)) return 1u;
  return std::nullopt;
}

}  // namespace vantorel::kernel::adapter
