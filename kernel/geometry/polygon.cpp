// Ray-crossing point-in-polygon test.
//
// Notation: P = (x, y) is the query point, d the unit ray direction, n its
// left normal, (a, b) an edge, r_a = a − P and r_b = b − P.
// cross(u, w) = u.x·w.y − u.y·w.x. Each vertex v gets ray-frame coordinates
// s_v = dot(d, r_v) (along the ray) and c_v = cross(d, r_v) (its signed side:
// positive left of d), computed from v alone, so every edge that meets v sees
// the same pair. σ = s_a + (c_a / (c_a − c_b))·(s_b − s_a) is the distance
// along d from P to where an edge whose ends lie on opposite sides meets the
// ray's line; it serves only the boundary band.
//
// Invariants of the crossing count. (1) Half-open sides: a vertex with
// c = 0 counts as lying on the right, so every passage of the boundary
// across the line is counted exactly once, and a boundary that only touches
// the line adds nothing. (2) Whether a crossing lies ahead of P is decided on
// the same ray-frame pairs, by the exact sign of s_a·c_b − c_a·s_b (ahead
// when it agrees with the sign of c_b − c_a). Both decisions read the same
// numbers, so the count is exactly the winding number of the polygon the
// pairs describe, whatever rounding made them; it is +1 around interior
// points of a counter-clockwise loop, −1 for clockwise.
//
// The direction d is the angle 2π·point_hash(P): the shared fixed hash built
// on sin, so every platform with the same sine gets the same ray.
#include "kernel/geometry/polygon.hpp"

#include <cmath>
#include <numbers>

#include "kernel/geometry/point_hash.hpp"
#include "kernel/geometry/tolerances.hpp"

namespace vantorel::kernel::geometry {
namespace {

using core::Point2;
using core::Vector2;

bool near_vertex(const Point2& v, double x, double y) {
  return std::abs(v.x - x) <= kBoundaryTolerance && std::abs(v.y - y) <= kBoundaryTolerance;
}

// The exact sign of a·d − b·c for finite doubles: the plain value when it
// lies clear of its rounding error, else the same expression in binary128,
// where both products are exact (at most 106 significant bits, no overflow
// or underflow for any double) and the one rounded subtraction keeps the
// sign of the exact difference.
int determinant_sign(double a, double b, double c, double d) {
  const double ad = a * d;
  const double bc = b * c;
  const double det = ad - bc;
  const double bound = 0x1p-50 * (std::abs(ad) + std::abs(bc));
  if (std::abs(det) > bound && bound >= 0x1p-900 && std::isfinite(bound)) return det > 0.0 ? 1 : -1;
  __extension__ using Quad = __float128;
  const Quad exact = static_cast<Quad>(a) * static_cast<Quad>(d) -
                     static_cast<Quad>(b) * static_cast<Quad>(c);
  return (exact > 0) - (exact < 0);
}

}  // namespace

Vector2 polygon_test_ray_direction(double x, double y) {
  const double theta = point_hash(Point2(x, y)) * (2.0 * std::numbers::pi);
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
    const double sa = core::dot(d, ra);
    const double sb = core::dot(d, rb);
    if ((ca < 0.0 && 0.0 < cb) || (cb < 0.0 && 0.0 < ca)) {
      // σ as the point between the ends where the side changes sign: a
      // convex combination of s_a and s_b, so that an edge lying along the
      // ray's line is measured by its own ends, not by a quotient of two
      // vanishing values.
      const double sigma = sa + (ca / (ca - cb)) * (sb - sa);
      if (std::abs(sigma) <= kBoundaryTolerance) return true;
    }
    const bool upward = ca <= 0.0 && 0.0 < cb;
    const bool downward = cb <= 0.0 && 0.0 < ca;
    if (!upward && !downward) continue;
    const int ahead = determinant_sign(sa, ca, sb, cb);
    if (ahead == 0) return true;  // the edge passes through P itself
    if (upward && ahead > 0) ++count;
    if (downward && ahead < 0) --count;
  }
  return count > 0;
}

}  // namespace vantorel::kernel::geometry
