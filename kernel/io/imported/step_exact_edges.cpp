// Notation: a surface of revolution here is a profile line p0 → p1 turned
// about the axis through o along the unit a. A point x has the height
// h = (x − o)·a and the radius ρ = |x − o − h·a|; (h, ρ) are its meridian
// coordinates. Within one half-plane through the axis the map x ↦ (h, ρ) is
// an isometry, so a segment whose ends lie in one such half-plane and on the
// profile's meridian line lies on the surface throughout.
#include "kernel/io/imported/step_exact_edges.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <variant>

#include "kernel/io/imported/tolerances.hpp"

namespace vantorel::kernel::io {
namespace {

namespace sg = geometry::step_geometry;
using core::Matrix4;
using core::Point3;
using core::Vector3;

double size_of(const Point3& p) { return core::magnitude(p.to_vec()); }

bool small(double value, double size) {
  return std::abs(value) <= kExactEdgeTolerance * std::max(1.0, size);
}

bool parallel(const Vector3& u, const Vector3& v) {
  const double lu = core::magnitude(u), lv = core::magnitude(v);
  if (!(lu > 0.0) || !(lv > 0.0)) return false;
  return core::magnitude(core::cross(u / lu, v / lv)) <= kExactEdgeTolerance;
}

// The linear part of m is a rotation (columns orthonormal) and m maps
// points without a projective part.
bool rigid(const Matrix4& m) {
  if (m.cols[0].w != 0.0 || m.cols[1].w != 0.0 || m.cols[2].w != 0.0 || m.cols[3].w != 1.0)
    return false;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const double d = core::dot(m.cols[i].truncate(), m.cols[j].truncate());
      if (std::abs(d - (i == j ? 1.0 : 0.0)) > kExactEdgeTolerance) return false;
    }
  return true;
}

struct Circle {
  Point3 centre;
  Vector3 normal;  // unit
  double radius;
};

// The conic as a circle in space, when it is one: its placement's two
// radius vectors orthogonal and of equal length.
std::optional<Circle> circle_of(const sg::Conic& conic) {
  if (conic.entity.curve != geometry::UnitConic::Ellipse) return std::nullopt;
  const Matrix4& m = conic.transform;
  if (m.cols[0].w != 0.0 || m.cols[1].w != 0.0 || m.cols[3].w != 1.0) return std::nullopt;
  const Vector3 r0 = m.cols[0].truncate(), r1 = m.cols[1].truncate();
  const double l0 = core::magnitude(r0), l1 = core::magnitude(r1);
  if (!(l0 > 0.0) || std::abs(l0 - l1) > kExactEdgeTolerance * l0 ||
      std::abs(core::dot(r0, r1)) > kExactEdgeTolerance * l0 * l1)
    return std::nullopt;
  const Vector3 n = core::cross(r0, r1);
  return Circle{Point3::from_vec(m.cols[3].truncate()), n / core::magnitude(n), l0};
}

// ---- planes

struct PlaneFrame {
  Point3 o;
  Vector3 n;  // unit
};

std::optional<PlaneFrame> frame_of(const geometry::Plane& plane) {
  const Vector3 n = core::cross(plane.p - plane.o, plane.q - plane.o);
  const double length = core::magnitude(n);
  if (!(length > 0.0)) return std::nullopt;
  return PlaneFrame{plane.o, n / length};
}

bool in_plane(const Point3& x, const PlaneFrame& f) {
  return small(core::dot(x - f.o, f.n), std::max(size_of(x), size_of(f.o)));
}

bool in_plane(const Circle& c, const PlaneFrame& f) {
  return in_plane(c.centre, f) && parallel(c.normal, f.n);
}

// ---- surfaces of revolution of a line

struct Meridian {
  Point3 o;
  Vector3 a;  // unit
  Point3 p0, p1;
  double size;

  double height(const Point3& x) const { return core::dot(x - o, a); }
  Vector3 radial(const Point3& x) const { return (x - o) - a * height(x); }
  double radius(const Point3& x) const { return core::magnitude(radial(x)); }

  // (h, ρ) of x on the profile's meridian line: the cross product of the
  // two meridian vectors vanishes.
  bool on_profile(const Point3& x) const {
    const double h0 = height(p0), r0 = radius(p0), h1 = height(p1), r1 = radius(p1);
    const double hx = height(x), rx = radius(x);
    const double length = std::hypot(h1 - h0, r1 - r0);
    if (!(length > 0.0)) return false;
    return small(((h1 - h0) * (rx - r0) - (r1 - r0) * (hx - h0)) / length, size);
  }
};

std::optional<Meridian> meridian_of(const sg::ElementarySurface& surface) {
  const sg::RevolvedLine* line = nullptr;
  const Matrix4* m = nullptr;
  if (const auto* c = std::get_if<sg::CylinderSurface>(&surface.kind)) {
    line = &c->entity, m = &c->transform;
  } else if (const auto* k = std::get_if<sg::ConeSurface>(&surface.kind)) {
    line = &k->entity, m = &k->transform;
  }
  if (line == nullptr || !rigid(*m)) return std::nullopt;
  const Vector3 axis = core::transform_vector(*m, line->axis);
  const double length = core::magnitude(axis);
  if (!(length > 0.0)) return std::nullopt;
  Meridian r{core::transform_point(*m, line->origin), axis / length,
             core::transform_point(*m, line->line.p0), core::transform_point(*m, line->line.p1),
             0.0};
  r.size = std::max({size_of(r.o), size_of(r.p0), size_of(r.p1)});
  // The profile must lie in a plane through the axis (always so when it
  // runs along the axis): otherwise it sweeps a hyperboloid, whose meridian
  // is no line.
  const Vector3 across = core::cross(r.p1 - r.p0, r.a);
  const double across_length = core::magnitude(across);
  if (across_length > 0.0 && !small(core::dot(r.p0 - r.o, across) / across_length, r.size))
    return std::nullopt;
  return r;
}

bool on_revolution(const Point3& q0, const Point3& q1, const Meridian& m) {
  const double size = std::max({m.size, size_of(q0), size_of(q1)});
  if (!m.on_profile(q0) || !m.on_profile(q1)) return false;
  // Both ends in one half-plane through the axis (an end on the axis, as at
  // a cone's apex, belongs to every half-plane).
  const Vector3 d0 = m.radial(q0), d1 = m.radial(q1);
  const double l0 = core::magnitude(d0), l1 = core::magnitude(d1);
  if (small(l0, size) || small(l1, size)) return true;
  return core::dot(d0, d1) > 0.0 && parallel(d0, d1);
}

bool on_revolution(const Circle& c, const Meridian& m) {
  const double size = std::max({m.size, size_of(c.centre), c.radius});
  if (!parallel(c.normal, m.a) || !small(m.radius(c.centre), size)) return false;
  // A point of the circle: its centre pushed out along any direction
  // perpendicular to the axis.
  const Vector3 any = std::abs(m.a.x) < 0.9 ? Vector3{1, 0, 0} : Vector3{0, 1, 0};
  const Vector3 out = core::cross(m.a, any);
  return m.on_profile(c.centre + out * (c.radius / core::magnitude(out)));
}

}  // namespace

bool lies_on_surface(const sg::Curve& curve, const sg::Surface& surface) {
  const auto* elementary = std::get_if<sg::ElementarySurface>(&surface.kind);
  if (elementary == nullptr) return false;
  const auto* line = std::get_if<geometry::Line<Point3>>(&curve.kind);
  const auto* conic = std::get_if<sg::Conic>(&curve.kind);
  const std::optional<Circle> circle = conic ? circle_of(*conic) : std::nullopt;
  if (line == nullptr && !circle) return false;
  if (const auto* plane = std::get_if<geometry::Plane>(&elementary->kind)) {
    const std::optional<PlaneFrame> f = frame_of(*plane);
    if (!f) return false;
    return line ? in_plane(line->p0, *f) && in_plane(line->p1, *f) : in_plane(*circle, *f);
  }
  const std::optional<Meridian> m = meridian_of(*elementary);
  if (!m) return false;
  return line ? on_revolution(line->p0, line->p1, *m) : on_revolution(*circle, *m);
}

}  // namespace vantorel::kernel::io
