// The model family's start and acceptance tests: the shared ones of
// intersection_curve_impl.hpp on model surfaces, so that the finders and
// their callers judge points by one rule.
#include "kernel/geometry/intersection_point_check.hpp"

#include <cmath>
#include <utility>

#include "kernel/geometry/intersection_curve_impl.hpp"
#include "kernel/geometry/surface_normal_model.hpp"

namespace vantorel::kernel::geometry {

std::pair<Vector3, Vector3> surface_normal_pair(const Surface& surface0, const Point2& uv0,
                                                const Surface& surface1, const Point2& uv1) {
  const Vector3 n0 = normal(surface0, uv0.x, uv0.y);
  return {n0, normal(surface1, uv1.x, uv1.y)};
}

IntersectionStart intersection_start_check(const Surface& surface0, const Point2& uv0,
                                           const Point3& point0, const Surface& surface1,
                                           const Point2& uv1, const Point3& point1,
                                           const Point3& p) {
  return intersection_detail::start_check(surface0, uv0, point0, surface1, uv1, point1, p);
}

// `start` must belong to the same surfaces and the same p: its distances set how far the midpoint
// may drift, and its normals are what those at uv0 and uv1 are compared with.
bool accept_intersection_point(const Point3& point0, const Point3& point1, const Point3& p,
                               const IntersectionStart& start, const Surface& surface0,
                               const Point2& uv0, const Surface& surface1, const Point2& uv1) {
  return intersection_detail::accept(point0, point1, p, start, surface0, uv0, surface1, uv1);
}

std::optional<std::array<double, 4>> plane_held_newton_step(const Point3& p0, const Vector3& a_u,
                                                            const Vector3& a_v, const Point3& p1,
                                                            const Vector3& b_u, const Vector3& b_v,
                                                            const Vector3& tangent,
                                                            const Point3& near) {
  // Rows: the three coordinates of S₀ − S₁, then the plane condition.
  double m[4][5] = {
      {a_u.x, a_v.x, -b_u.x, -b_v.x, p1.x - p0.x},
      {a_u.y, a_v.y, -b_u.y, -b_v.y, p1.y - p0.y},
      {a_u.z, a_v.z, -b_u.z, -b_v.z, p1.z - p0.z},
      {core::dot(a_u, tangent), core::dot(a_v, tangent), 0.0, 0.0, core::dot(near - p0, tangent)},
  };
  // Example with the planes z = 0 and x = 0, tangent (0, 1, 0): p0 = (0.01, 2, 0), p1 = (0, 2,
  // 0.01) and near = (0.01, 2, 0.01) give the step (−0.01, 0, 0, −0.01), which takes both points
  // to (0, 2, 0). Column 2 needs a row swap there.
  for (int c = 0; c < 4; ++c) {
    int pivot = c;
    for (int r = c + 1; r < 4; ++r)
      if (std::abs(m[r][c]) > std::abs(m[pivot][c])) pivot = r;
    // Written as a negated comparison so that a NaN pivot is turned away as well as a zero one.
    if (!(std::abs(m[pivot][c]) > 0.0)) return std::nullopt;
    // Whole rows move, right-hand side included, while columns stay put, so the unknowns keep
    // their order.
    std::swap(m[c], m[pivot]);
    for (int r = 0; r < 4; ++r) {
      if (r == c) continue;
      const double f = m[r][c] / m[c][c];
      // f is read before this loop overwrites m[r][c]; starting at c leaves the pivots of earlier
      // columns as they are.
      for (int k = c; k < 5; ++k) m[r][k] -= f * m[c][k];
    }
  }
  const std::array<double, 4> step{m[0][4] / m[0][0], m[1][4] / m[1][1], m[2][4] / m[2][2],
                                   m[3][4] / m[3][3]};
  // One test covers all four: an infinity or NaN in a component makes the sum non-finite, since
  // even +∞ and −∞ add to NaN.
  if (!std::isfinite(step[0] + step[1] + step[2] + step[3])) return std::nullopt;
  return step;
}

}  // namespace vantorel::kernel::geometry
