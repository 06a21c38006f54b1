#pragma once
// Foot points on surfaces: the (u, v) at which the perpendicular dropped from
// a point P meets a surface S.
//
// Notation. Unknowns (u, v, s): s is the coordinate of P along the
// unnormalised normal N = S_u × S_v, so a solution has P = S(u, v) + s·N and
// s·|N| is the signed distance of P from the surface. F = S + s·N − P; the
// Jacobian J of F has the columns
//   ∂F/∂u = S_u + s·(S_uu × S_v + S_u × S_uv),
//   ∂F/∂v = S_v + s·(S_uv × S_v + S_u × S_vv),   ∂F/∂s = N,
// and every step solves J·Δ = F by the adjugate over det J (Cramer's rule).
// At most trials + 1 steps are taken; the iteration ends when u, v and s all
// move by at most 1e-6. Nothing is damped, clamped or wrapped: the result may
// lie outside the surface's range, periods away from the start.
#include <cmath>
#include <cstddef>
#include <optional>

#include "base/result.hpp"
#include "kernel/geometry/bspline_surface.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/geometry/tolerances.hpp"

namespace vantorel::kernel::geometry {

struct FootPoint {
  double u = 0.0;
  double v = 0.0;
  double s = 0.0;

  friend bool operator==(const FootPoint&, const FootPoint&) = default;
};

// Why the iteration gave no foot point: an exactly singular Jacobian
// (degenerate), or the step budget ran out.
struct NewtonFailure {
  bool degenerate = false;

  friend bool operator==(const NewtonFailure&, const NewtonFailure&) = default;
};

using FootPointResult = base::Result<FootPoint, NewtonFailure>;

// The iteration over any source of derivatives: `derivatives(u, v)` gives the
// SurfaceSecondDerivatives at (u, v). A NaN determinant is not singular: the
// steps go on with non-numbers until the budget is spent.
template <class Derivatives>
FootPointResult foot_point_newton(Derivatives&& derivatives, const Point3& point,
                                  const FootPoint& start, std::size_t trials) {
  double u = start.u, v = start.v, s = start.s;
  for (std::size_t step = 0; step <= trials; ++step) {
    const SurfaceSecondDerivatives d = derivatives(u, v);
    const Vector3 normal = core::cross(d.uder, d.vder);
    const Vector3 f = (d.point + normal * s) - point;
    const Vector3 ju = d.uder + (core::cross(d.uuder, d.vder) + core::cross(d.uder, d.uvder)) * s;
    const Vector3 jv = d.vder + (core::cross(d.uvder, d.vder) + core::cross(d.uder, d.vvder)) * s;
    const Vector3& js = normal;
    const double det = core::dot(ju, core::cross(jv, js));
    if (det == 0.0) return base::Err(NewtonFailure{true});
    const double du = core::dot(f, core::cross(jv, js)) / det;
    const double dv = core::dot(ju, core::cross(f, js)) / det;
    const double ds = core::dot(ju, core::cross(jv, f)) / det;
    const double u1 = u - du, v1 = v - dv, s1 = s - ds;
    if (std::abs(u1 - u) <= kStepTolerance && std::abs(v1 - v) <= kStepTolerance &&
        std::abs(s1 - s) <= kStepTolerance)
      return FootPoint{u1, v1, s1};
    u = u1;
    v = v1;
    s = s1;
  }
  return base::Err(NewtonFailure{false});
}

// S and its five first and second partial derivatives of a model surface, from
// the surface kind's own evaluation (the quotient rule for a rational surface,
// the rotated profile for a revolution, the placement's point and vector
// mappings for the placed kinds).
SurfaceSecondDerivatives surface_second_derivatives(const Surface& surface, double u, double v);

// The foot-point iteration on a model surface from (start, s = 0).
FootPointResult search_foot_point(const Surface& surface, const Point3& point, const Point2& start,
                                  std::size_t trials);

// The same from a full start (u, v, s); nothing when the Jacobian is singular
// or the budget is spent. Callers test finiteness and |P − S(u, v)| themselves.
std::optional<FootPoint> solve_foot_point(const Surface& surface, const Point3& point,
                                          const FootPoint& start, std::size_t trials);

struct SampledParameter {
  double u = 0.0;
  double v = 0.0;
  double distance = 0.0;
};

// A derivative-free nearest-point search over [u_lo, u_hi] × [v_lo, v_hi]:
// the (n + 1)² nodes u_lo + i·du, v_lo + j·dv (du = (u_hi − u_lo)/n, u outer),
// then 60 rounds of a 5 × 5 pattern around the best pair with the steps
// halved after each round, every candidate clamped into the rectangle. A
// candidate replaces the best only when strictly nearer, so ties keep the one
// met first. n = 0 is taken as 1. The result is non-finite when the surface
// evaluates to non-finite points; callers test it.
SampledParameter sample_nearest_parameter(const Surface& surface, const Point3& point, double u_lo,
                                          double u_hi, double v_lo, double v_hi, std::size_t n);

}  // namespace vantorel::kernel::geometry
