/*
 * Classifies the point by signs of dot products and returns at the first region that matches, so
 * each later test relies on the earlier ones having failed.
 */
#include "core/check/bvh/point_triangle.hpp"

namespace vantorel::core::check {

using kernel::core::dot;
using kernel::core::Point3;
using kernel::core::Vector3;

Point3 point_triangle_query(const Point3& p, const Point3& a, const Point3& b, const Point3& c) {
  const Vector3 ab = b - a, ac = c - a, ap = p - a;
  const double d1 = dot(ab, ap), d2 = dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return a;
  const Vector3 bp = p - b;
  const double d3 = dot(ab, bp), d4 = dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return b;
  const double vc = d1 * d4 - d3 * d2;
  // For a = (0,0,0), b = (4,0,0) and p = (2,-3,0), d1 = 8 and d3 = -8, giving 8 / 16 = 0.5, the
  // midpoint.
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
  const Vector3 cp = p - c;
  const double d5 = dot(ab, cp), d6 = dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return c;
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  const double denom = va + vb + vc;
  if (denom == 0) return a;
  return a + ab * (vb / denom) + ac * (vc / denom);
}

}  // namespace vantorel::core::check
