// Ray-crossing point-in-polygon test.
//
// Notation: P = (x, y) is the query point, d the unit ray direction, (a, b)
// an edge, r_a = a − P and r_b = b − P. cross(u, w) = u.x·w.y − u.y·w.x.
// c_a = cross(d, r_a) and c_b = cross(d, r_b) are the signed sides of the
// edge's ends with respect to the ray's line (positive: left of d), and
// σ = cross(r_a, r_b) / (c_b − c_a) is the distance along d from P to where
// the edge's line meets the ray's line.
//
// Invariant of the crossing count: an end exactly on the ray's line (c = 0)
// counts as lying on its right. With that one convention every passage of the
// boundary across the line is counted exactly once and a boundary that only
// touches the line at a vertex, from either side, adds nothing. The count is
// +1 around interior points of a counter-clockwise loop, −1 for clockwise.
//
// The direction d is the angle 2π·point_hash(P): the shared fixed hash built
// on sin, so every platform with the same sine gets the same ray.
#include "kernel/geometry/polygon.hpp"

#include <cmath>

#include "kernel/geometry/point_hash.hpp"

namespace vantorel::kernel::geometry {
namespace {

using core::Point2;
using core::Vector2;

constexpr double kBoundaryTolerance = 1e-6;

bool near_vertex(const Point2& v, double x, double y) {
  return std::abs(v.x - x) <= kBoundaryTolerance && std::abs(v.y - y) <= kBoundaryTolerance;
}

}  // namespace

Vector2 polygon_test_ray_direction(double x, double y) {
  const double theta = point_hash(Point2(x, y)) * 6.283185307179586;
  return {std::cos(theta), std::sin(theta)};
}

bool polygon_contains_point_2d(std::span<const Point2> polygon, double x, double y) {
  for (const Point2& v : polygon)
    if (near_vertex(v, x, y)) return true;
  if (polygon.empty()) return false;

  const Point2 p(x, y);
  const Vector2 d = polygon_test_ray_direction(x, y);
  long long count = 0;
  const std::size_t n = polygon.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Vector2 ra = polygon[i] - p;
    const Vector2 rb = polygon[(i + 1) % n] - p;
    const double ca = core::cross(d, ra);
    const double cb = core::cross(d, rb);
    const double sigma = core::cross(ra, rb) / (cb - ca);
    if (std::abs(sigma) <= kBoundaryTolerance && ca * cb < 0.0) return true;
    // A parallel edge gives an infinite or undefined σ; its ends lie on the
    // same side, so neither branch below takes it.
    if (!(sigma > 0.0)) continue;
    if (ca <= 0.0 && 0.0 < cb) {
      ++count;
    } else if (cb <= 0.0 && 0.0 < ca) {
      --count;
    }
  }
  return count > 0;
}

}  // namespace vantorel::kernel::geometry
