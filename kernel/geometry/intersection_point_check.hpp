#pragma once
// The start and acceptance tests of the intersection-curve point finders,
// which bring a point P onto two surfaces at once. Both judge points by the
// unit normals of the two surfaces; the tolerance is 1e-6 and "ten
// tolerances" is 10 × 1e-6 in double precision (9.999999999999999e-6).
#include <array>
#include <optional>
#include <utility>

#include "kernel/geometry/model_surface.hpp"

namespace vantorel::kernel::geometry {

// The unit normals of surface0 at uv0 and of surface1 at uv1, in this order.
std::pair<Vector3, Vector3> surface_normal_pair(const Surface& surface0, const Point2& uv0,
                                                const Surface& surface1, const Point2& uv1);

struct IntersectionStart {
  Vector3 normal0;
  Vector3 normal1;
  // max(|P − point0|, |P − point1|), a NaN operand ignored.
  double far_distance = 0.0;
  // The distance from P to the line where the two tangent planes meet; 0 when
  // the normals are not finite, nearly parallel, or the system is singular.
  double line_distance = 0.0;
  // P lies within 1e-6 of both points per coordinate and, where the line was
  // found, within 1e-6 of it.
  bool on_both_surfaces = false;
};

// point0 and point1 are the two surfaces' points at uv0 and uv1.
IntersectionStart intersection_start_check(const Surface& surface0, const Point2& uv0,
                                           const Point3& point0, const Surface& surface1,
                                           const Point2& uv1, const Point3& point1,
                                           const Point3& p);

// Accepts the point a finder converged to: both surface points finite and
// within (1 + |P|)·10·1e-6 of each other, and their midpoint no farther from P
// than 100 times P's start distance from the surfaces; a farther midpoint,
// within 100 times the start distance from the tangent-plane line, only when
// neither normal turned by more than a tenth of the sine of the start angle
// between the surfaces. The normals are evaluated only in that last case.
bool accept_intersection_point(const Point3& point0, const Point3& point1, const Point3& p,
                               const IntersectionStart& start, const Surface& surface0,
                               const Point2& uv0, const Surface& surface1, const Point2& uv1);

// One Newton step on S₀(a) − S₁(b) = 0 with the point held in the plane
// through `near` normal to `tangent` (a = (u₀, v₀), b = (u₁, v₁)): p0, a_u,
// a_v are S₀ and its derivatives at a, p1, b_u, b_v those of S₁ at b. Returns
// (Δu₀, Δv₀, Δu₁, Δv₁); none where a pivot is zero or a step not finite.
// Solved by Gauss–Jordan, each pivot clearing its column above as well as
// below and the first of equally large rows winning, so that the polishers
// that take these steps keep their points to the last bit.
std::optional<std::array<double, 4>> plane_held_newton_step(const Point3& p0, const Vector3& a_u,
                                                            const Vector3& a_v, const Point3& p1,
                                                            const Vector3& b_u, const Vector3& b_v,
                                                            const Vector3& tangent,
                                                            const Point3& near);

}  // namespace vantorel::kernel::geometry
