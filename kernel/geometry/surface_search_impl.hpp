#pragma once
// The foot-point Newton iteration shared by the B-spline and NURBS surfaces
// (used by this folder only).
//
// Unknowns (u, v, s): s is the coordinate of the target point Q along the
// unnormalised normal N = S_u × S_v, so a solution has Q = S(u, v) + s·N.
// F = S + s·N − Q; the Jacobian's columns are
//   ∂F/∂u = S_u + s·(S_uu × S_v + S_u × S_uv),
//   ∂F/∂v = S_v + s·(S_uv × S_v + S_u × S_vv),   ∂F/∂s = N,
// and each step solves J·Δ = F by Cramer's rule (the adjugate over det J).
#include <cmath>
#include <cstddef>
#include <optional>

#include "kernel/geometry/bspline_surface.hpp"

namespace vantorel::kernel::geometry::surface_search_detail {

// `derivatives(u, v)` gives the SurfaceSecondDerivatives at (u, v).
template <class Derivatives>
std::optional<Point2> newton_foot_point(Derivatives&& derivatives, const Point3& target,
                                        const Point2& start, std::size_t trials) {
  double u = start.x, v = start.y, s = 0.0;
  for (std::size_t step = 0; step <= trials; ++step) {
    const SurfaceSecondDerivatives d = derivatives(u, v);
    const Vector3 normal = core::cross(d.uder, d.vder);
    const Vector3 f = (d.point + normal * s) - target;
    const Vector3 ju =
        d.uder + (core::cross(d.uuder, d.vder) + core::cross(d.uder, d.uvder)) * s;
    const Vector3 jv =
        d.vder + (core::cross(d.uvder, d.vder) + core::cross(d.uder, d.vvder)) * s;
    const Vector3& js = normal;
    const double det = core::dot(ju, core::cross(jv, js));
    if (det == 0.0) return std::nullopt;
    const double du = core::dot(f, core::cross(jv, js)) / det;
    const double dv = core::dot(ju, core::cross(f, js)) / det;
    const double ds = core::dot(ju, core::cross(jv, f)) / det;
    const double u1 = u - du, v1 = v - dv, s1 = s - ds;
    if (std::abs(u1 - u) <= 1e-6 && std::abs(v1 - v) <= 1e-6 && std::abs(s1 - s) <= 1e-6)
      return Point2(u1, v1);
    u = u1;
    v = v1;
    s = s1;
  }
  return std::nullopt;
}

}  // namespace vantorel::kernel::geometry::surface_search_detail
