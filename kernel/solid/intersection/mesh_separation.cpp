#include "kernel/solid/intersection/mesh_separation.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "base/checked.hpp"
#include "kernel/core/closest_point_on_triangle.hpp"
#include "kernel/geometry/surface_recognition.hpp"
#include "kernel/mesh/triangle_walk.hpp"

namespace vantorel::kernel::solid {

namespace {

using core::Point3;

double largest_coordinate(const Point3& p) {
  return std::max({std::abs(p.x), std::abs(p.y), std::abs(p.z)});
}

// Folds one triangle into the extent; false when a corner is not finite.
bool add_triangle(RadialExtent& e, bool& first, const Point3& c, const Point3& p0, const Point3& p1,
                  const Point3& p2) {
  for (const Point3* p : {&p0, &p1, &p2})
    if (!std::isfinite(p->x) || !std::isfinite(p->y) || !std::isfinite(p->z)) return false;
  const double diameter = std::max({core::distance(p0, p1), core::distance(p1, p2), core::distance(p2, p0)});
  const double farthest = std::max({core::distance(p0, c), core::distance(p1, c), core::distance(p2, c)});
  double nearest = core::distance(core::closest_point_on_triangle(c, p0, p1, p2), c);
  // A degenerate triangle: every point lies within its diameter of a corner.
  if (!std::isfinite(nearest))
    nearest = std::min({core::distance(p0, c), core::distance(p1, c), core::distance(p2, c)}) - diameter;
  const double lo = std::max(nearest, 0.0);
  e.lo = first ? lo : std::min(e.lo, lo);
  e.hi = first ? farthest : std::max(e.hi, farthest);
  e.max_diameter = std::max(e.max_diameter, diameter);
  e.magnitude = std::max({e.magnitude, largest_coordinate(p0), largest_coordinate(p1), largest_coordinate(p2)});
  first = false;
  return true;
}

// b lies inside the inner radius of a.
bool inside(const RadialExtent& a, const RadialExtent& b) {
  const double margin = kApartRelative * std::max(a.magnitude, b.magnitude) +
                        kApartTriangleRatio * std::max(a.max_diameter, b.max_diameter);
  return b.hi + margin < a.lo;
}

}  // namespace

std::optional<RadialExtent> radial_extent(const mesh::PolygonMesh& mesh, const Point3& c) {
  if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z)) return std::nullopt;
  RadialExtent e;
  e.magnitude = largest_coordinate(c);
  bool first = true, finite = true;
  // The very triangles the collision sweep takes.
  mesh::for_each_triangle(mesh, [&](const mesh::TriangleCorners& t) {
    if (!finite) return;
    finite = add_triangle(e, first, c, base::checked_at(mesh.positions, t[0].pos),
                          base::checked_at(mesh.positions, t[1].pos), base::checked_at(mesh.positions, t[2].pos));
  });
  if (!finite) return std::nullopt;
  if (first) return std::nullopt;
  return e;
}

bool extents_apart(const RadialExtent& a, const RadialExtent& b) { return inside(a, b) || inside(b, a); }

std::optional<Point3> sphere_centre(const geometry::Surface& surface) {
  if (const auto* sphere = std::get_if<geometry::SphericalSurface>(&surface.kind))
    return core::transform_point(sphere->transform, sphere->entity.center);
  if (const std::optional<geometry::AnalyticSurface> form = geometry::recognize_analytic(surface))
    if (const auto* patch = std::get_if<geometry::SphericalPatch>(&*form)) return patch->center;
  return std::nullopt;
}

}  // namespace vantorel::kernel::solid
