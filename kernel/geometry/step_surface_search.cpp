// Notation: P the point searched for, M a placement and L = M⁻¹·P (divided by
// its fourth coordinate) the point in the entity frame; h = (h₁, h₂) the hint
// in the entity's order; TOL = 1e-6. A point *matches* another when every
// coordinate differs by at most TOL.
//   sphere      entity (φ, λ) = (longitude, latitude), q = L − centre,
//               θ = π/2 − λ the polar angle from the entity's z axis
//   extrusion   S(u, v) = C(u) + v·d, no placement
//   revolution  entity (t, θ): o + Rot(θ)·(C(t) − o) about the unit axis a;
//               a point Q has the height h_Q = (Q − o)·a and the radial part
//               w_Q = (Q − o) − h_Q·a at the distance ρ = |w_Q| from the axis,
//               a profile point C(t) has h(t), w(t) and r(t) = |w(t)| likewise
// The meridian iterations work in the half-plane of L, where the distance to
// the circle swept by C(t) depends on t alone: (r(t) − ρ)² + (h(t) − h_Q)².
#include "kernel/geometry/step_surface_search.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

#include "kernel/core/overloaded.hpp"
#include "kernel/geometry/exact_point.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/geometry/point_search_impl.hpp"
#include "kernel/geometry/revolution_nearest_impl.hpp"
#include "kernel/geometry/revolved_line_search.hpp"
#include "kernel/geometry/surface_search.hpp"
#include "kernel/geometry/tolerances.hpp"

namespace vantorel::kernel::geometry::step_geometry {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kHalfPi = std::numbers::pi / 2.0;
constexpr std::size_t kPresearchSteps = 50;

using core::Overloaded;
using point_search_detail::bounded;
using point_search_detail::clamp_unit;
using point_search_detail::entity_order;
using point_search_detail::local_point;
using point_search_detail::matches;
using point_search_detail::near_zero;
using point_search_detail::surface_order;

// Sample i of 50 over [a, b].
double sample(std::size_t i, double a, double b) {
  const double s = static_cast<double>(i) / static_cast<double>(kPresearchSteps);
  return (1.0 - s) * a + s * b;
}

std::optional<Point2> as_parameter(const FootPointResult& result) {
  if (!result) return std::nullopt;
  return Point2(result->u, result->v);
}

// ------------------------------------------------------------------ sphere

// The longitude of q (|q| = len, polar-angle sine sigma), moved toward the
// hint's longitude by whole turns.
double sphere_longitude(const Vector3& q, double len, double sigma, std::optional<Point2> h) {
  const double phi0 = std::acos(clamp_unit((q.x / len) / sigma));
  const double phi = q.y / len > 0.0 ? phi0 : kTwoPi - phi0;
  return h ? turned_toward(phi, h->x) : phi;
}

// Closed form once L lies within TOL of the sphere; at a pole the longitude
// is the hint's (0 without one).
std::optional<Point2> sphere_find(const SphereSurface& s, const Point3& point,
                                  std::optional<Point2> hint) {
  const std::optional<Point2> h = entity_order(s.orientation, hint);
  const Vector3 q = local_point(s.transform, point) - s.entity.center;
  const double rho = core::magnitude(q);
  if (!(std::abs(s.entity.radius - rho) <= kPointTolerance)) return std::nullopt;
  const double c = q.z / rho;
  const double theta = std::acos(c);
  const double sigma = std::sqrt(1.0 - c * c);
  const double phi =
      std::abs(sigma) <= kSineTolerance ? (h ? h->x : 0.0) : sphere_longitude(q, rho, sigma, h);
  return surface_order(s.orientation, phi, kHalfPi - theta);
}

// The start of the foot-point iteration: the angles of L, (0, π/2) within
// 1e-3 of the centre, longitude 0 on the polar axis.
Point2 sphere_start(const SphereSurface& s, const Point3& point, std::optional<Point2> hint) {
  const Vector3 q = local_point(s.transform, point) - s.entity.center;
  double theta = 0.0, phi = 0.0;
  if (!(core::magnitude2(q) <= kNearCentre2)) {
    const double len = core::magnitude(q);
    const double c = q.z / len;
    theta = std::acos(clamp_unit(c));
    const double sigma = std::sqrt(1.0 - c * c);
    if (!(std::abs(sigma) <= kSineTolerance))
      phi = sphere_longitude(q, len, sigma, entity_order(s.orientation, hint));
  }
  return surface_order(s.orientation, phi, kHalfPi - theta);
}

// --------------------------------------------------------------- extrusion

// The first strictly nearest node of C(u_i) + v_j·d, u_i over the profile's
// bounds, v_j = j/50, u outer; (0, 0) when no distance compares.
Point2 extrusion_presearch(const ExtrusionSurface& e, const Point3& point) {
  const auto [t0, t1] = bounded(e.curve.parameter_bounds());
  Point2 best(0.0, 0.0);
  double best_d2 = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i <= kPresearchSteps; ++i) {
    const double u = sample(i, t0, t1);
    const Point3 c = e.curve.evaluate(u);
    for (std::size_t j = 0; j <= kPresearchSteps; ++j) {
      const double v = static_cast<double>(j) / static_cast<double>(kPresearchSteps);
      const double d2 = core::distance2(c + e.direction * v, point);
      if (d2 < best_d2) {
        best_d2 = d2;
        best = Point2(u, v);
      }
    }
  }
  return best;
}

// Gauss–Newton on the residual C(u) + v·d − P, then the acceptance test.
std::optional<Point2> extrusion_find(const ExtrusionSurface& e, const Point3& point,
                                     std::optional<Point2> hint, std::size_t trials) {
  const Vector3& d = e.direction;
  Point2 x = hint ? *hint : extrusion_presearch(e, point);
  for (std::size_t step = 0; step <= trials; ++step) {
    const Point3 c = e.curve.evaluate(x.x);
    const Vector3 c1 = e.curve.derivative(x.x);
    const Vector3 r = (c + d * x.y) - point;
    const double a = core::dot(c1, c1), b = core::dot(c1, d), dd = core::dot(d, d);
    const double det = dd * a - b * b;
    if (det == 0.0) return std::nullopt;
    const double gc = core::dot(c1, r), gd = core::dot(d, r);
    const double du = (dd * gc - b * gd) / det, dv = (a * gd - b * gc) / det;
    x = Point2(x.x - du, x.y - dv);
    if (std::abs(du) <= kStepTolerance && std::abs(dv) <= kStepTolerance) {
      if (matches(e.curve.evaluate(x.x) + d * x.y, point)) return x;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// -------------------------------------------------------------- revolution

using revolution_detail::Meridian;
using revolution_detail::meridian;

// The first of the 51 samples over the profile's bounds whose circle is
// strictly nearest to L; t₀ when none compares.
double profile_presearch(const RevolvedCurve& r, const Meridian& q) {
  const auto [ta, tb] = bounded(r.curve.parameter_bounds());
  return revolution_detail::nearest_circle_sample(
      r.curve, r.origin, r.axis, q, kPresearchSteps, ta,
      [ta, tb](std::size_t i) { return sample(i, ta, tb); });
}

// The angle in [0, 2π] that turns the direction of `from` into that of `to`
// about the axis.
using revolution_detail::turning_angle;

// Gauss–Newton on (r(t) − ρ, h(t) − h_Q). Where the profile meets the axis
// r has no derivative; its rate is taken as 0 there (as on model
// revolutions), so the height alone steers the step instead of a 0/0.
std::optional<double> meridian_gauss_newton(const RevolvedCurve& r, const Meridian& q, double t,
                                            std::size_t trials) {
  const double rho = core::magnitude(q.radial);
  for (std::size_t step = 0; step <= trials; ++step) {
    const Meridian c = meridian(r.curve.evaluate(t) - r.origin, r.axis);
    const Vector3 c1 = r.curve.derivative(t);
    const double len = core::magnitude(c.radial);
    const double h1 = core::dot(c1, r.axis);
    const double r1 = len == 0.0 ? 0.0 : core::dot(c.radial, c1 - r.axis * h1) / len;
    const double jacobian = r1 * r1 + h1 * h1;
    if (jacobian == 0.0) return std::nullopt;
    const double next = t - (r1 * (len - rho) + h1 * (c.height - q.height)) / jacobian;
    if (std::abs(next - t) <= kStepTolerance) return next;
    t = next;
  }
  return std::nullopt;
}

// Newton on f(t) = (r − ρ)·r′ + (h − h_Q)·h′, half the derivative of the
// squared circle distance, with the second-order terms.
std::optional<double> meridian_newton(const RevolvedCurve& r, const Meridian& q, double t,
                                      std::size_t trials) {
  const Vector3& a = r.axis;
  const double rho = core::magnitude(q.radial);
  for (std::size_t step = 0; step <= trials; ++step) {
    const Vector3 c = r.curve.evaluate(t) - r.origin;
    const Vector3 c1 = r.curve.derivative(t), c2 = r.curve.second_derivative(t);
    const double h = core::dot(c, a), h1 = core::dot(c1, a), h2 = core::dot(c2, a);
    const Vector3 w = c - a * h, w1 = c1 - a * h1, w2 = c2 - a * h2;
    const double len = core::magnitude(w);
    const double ww1 = core::dot(w, w1);
    const double r1 = ww1 / len;
    const double r2 = (core::magnitude2(w1) + core::dot(w, w2)) / len - ww1 * ww1 / (len * len * len);
    const double f1 = r1 * (len - rho) + h1 * (h - q.height);
    const double f2 = r1 * r1 + h1 * h1 + r2 * (len - rho) + h2 * (h - q.height);
    if (f2 == 0.0) return std::nullopt;
    const double next = t - f1 / f2;
    if (std::abs(next - t) <= kStepTolerance) return next;
    t = next;
  }
  return std::nullopt;
}

// The pole rule of the nearest-point start at one profile end: the end and L
// on the axis, L on the side the surface normal n points to there.
bool beyond_pole(const RevolvedCurve& r, const Point3& end, const Vector3& n, const Point3& local) {
  return near_zero(core::cross(r.axis, end - r.origin)) && near_zero(core::cross(r.axis, local - end)) &&
         core::dot(local - end, n / core::magnitude(n)) >= 0.0;
}

std::optional<Point2> revolution_find(const RevolutionSurface& s, const Point3& point,
                                      std::optional<Point2> hint, std::size_t trials) {
  const RevolvedCurve& r = s.entity;
  const Point3 local = local_point(s.transform, point);
  const std::optional<Point2> h = entity_order(s.orientation, hint);
  const auto [t0, t1] = r.curve.parameter_range();
  const auto on_axis = [&](const Point3& x) { return near_zero(core::cross(x - r.origin, r.axis)); };
  const Point3 start = r.curve.start_point();
  if (on_axis(start) && matches(start, local))
    return surface_order(s.orientation, t0, h ? h->y : 0.0);
  const Point3 end = r.curve.end_point();
  if (on_axis(end) && matches(end, local))
    return surface_order(s.orientation, t1, h ? h->y : kTwoPi);

  const Meridian q = meridian(local - r.origin, r.axis);
  const double t_start = h ? h->x : profile_presearch(r, q);
  const std::optional<double> t = meridian_gauss_newton(r, q, t_start, trials);
  if (!t) return std::nullopt;
  const Vector3 c = r.curve.evaluate(*t) - r.origin;
  const Meridian m = meridian(c, r.axis);
  if (!(std::abs(m.height - q.height) <= kPointTolerance &&
        std::abs(core::magnitude(m.radial) - core::magnitude(q.radial)) <= kPointTolerance))
    return std::nullopt;
  const double theta = on_axis(local) ? (h ? h->y : 0.0) : turning_angle(m.radial, q.radial, r.axis);
  if (!matches(r.origin + rotation_matrix(r.axis, theta) * c, local)) return std::nullopt;
  return surface_order(s.orientation, *t, theta);
}

// The entity start of the nearest-point search: a pole, or the meridian
// Newton's t with the angle of L.
std::optional<Point2> revolution_start(const RevolutionSurface& s, const Point3& point,
                                       std::optional<Point2> hint, std::size_t trials) {
  const RevolvedCurve& r = s.entity;
  const Vector3& a = r.axis;
  const Point3 local = local_point(s.transform, point);
  const std::optional<Point2> h = entity_order(s.orientation, hint);
  const auto [t0, t1] = r.curve.parameter_range();
  const Vector3 d0 = r.curve.derivative(t0);
  if (beyond_pole(r, r.curve.start_point(), core::cross(d0, core::cross(a, d0)), local))
    return Point2(t0, h ? h->y : 0.0);
  const Vector3 d1 = r.curve.derivative(t1);
  if (beyond_pole(r, r.curve.end_point(), core::cross(d1, core::cross(d1, a)), local))
    return Point2(t1, h ? h->y : kTwoPi);

  const Meridian q = meridian(local - r.origin, a);
  const double t_start = h ? h->x : profile_presearch(r, q);
  const std::optional<double> t = meridian_newton(r, q, t_start, trials);
  if (!t) return std::nullopt;
  if (near_zero(core::cross(local - r.origin, a))) return Point2(*t, h ? h->y : 0.0);
  const Meridian c = meridian(r.curve.evaluate(*t) - r.origin, a);
  return Point2(*t, turning_angle(c.radial, q.radial, a));
}

// ---------------------------------------------------------------- dispatch

std::optional<Point2> plane_find(const Plane& plane, const Point3& point) {
  const Vector3 c = plane_coordinates(plane, point);
  if (!(std::abs(c.z) <= kPointTolerance)) return std::nullopt;
  return Point2(c.x, c.y);
}

// A cylinder or cone as a model revolution of its segment: the same data,
// so the same rules.
RevolutedCurve as_model_revolution(const Processor<RevolvedLine>& s) {
  const RevolvedLine& line = s.entity;
  return RevolutedCurve{
      geometry::RevolutionSurface{geometry::Curve(line.line), Revolution{line.origin, line.axis}},
      s.transform, s.orientation};
}

std::optional<Point2> elementary_find(const ElementarySurface& e, const Point3& point,
                                      std::optional<Point2> hint, std::size_t trials) {
  return std::visit(
      Overloaded{
          [&](const Plane& k) { return plane_find(k, point); },
          [&](const SphereSurface& k) { return sphere_find(k, point, hint); },
          [&](const CylinderSurface& k) {
            return revolved_line_find_parameter(k, point, hint, trials);
          },
          [&](const TorusSurface& k) { return geometry::torus_find_parameter(k, point, hint); },
          [&](const ConeSurface& k) { return revolved_line_find_parameter(k, point, hint, trials); },
      },
      e.kind);
}

std::optional<Point2> elementary_nearest(const Surface& surface, const ElementarySurface& e,
                                         const Point3& point, std::optional<Point2> hint,
                                         std::size_t trials) {
  return std::visit(
      Overloaded{
          [&](const Plane& k) -> std::optional<Point2> {
            const Vector3 c = plane_coordinates(k, point);
            return Point2(c.x, c.y);
          },
          [&](const SphereSurface& k) {
            return as_parameter(
                search_foot_point(surface, point, sphere_start(k, point, hint), trials));
          },
          [&](const CylinderSurface& k) {
            return revolved_line_nearest_parameter(k, point, hint, trials);
          },
          [&](const TorusSurface& k) {
            return geometry::torus_nearest_parameter(k, point, hint, trials);
          },
          [&](const ConeSurface& k) {
            return revolved_line_nearest_parameter(k, point, hint, trials);
          },
      },
      e.kind);
}

std::optional<Point2> swept_nearest(const Surface& surface, const SweptSurface& s,
                                    const Point3& point, std::optional<Point2> hint,
                                    std::size_t trials) {
  std::optional<Point2> start;
  if (const auto* e = std::get_if<ExtrusionSurface>(&s.kind)) {
    start = hint ? *hint : extrusion_presearch(*e, point);
  } else {
    const auto& r = std::get<RevolutionSurface>(s.kind);
    const std::optional<Point2> entity = revolution_start(r, point, hint, trials);
    if (!entity) return std::nullopt;
    start = surface_order(r.orientation, entity->x, entity->y);
  }
  return as_parameter(search_foot_point(surface, point, *start, trials));
}

}  // namespace

std::optional<Point2> revolved_line_find_parameter(const Processor<RevolvedLine>& surface,
                                                   const Point3& point,
                                                   std::optional<Point2> hint, std::size_t trials) {
  return geometry::revolution_find_parameter(as_model_revolution(surface), point, hint, trials);
}

std::optional<Point2> find_parameter(const Surface& surface, const Point3& point,
                                     std::optional<Point2> hint, std::size_t trials) {
  return std::visit(
      Overloaded{
          [&](const ElementarySurface& k) { return elementary_find(k, point, hint, trials); },
          [&](const SweptSurface& k) {
            return std::visit(
                Overloaded{
                    [&](const ExtrusionSurface& e) { return extrusion_find(e, point, hint, trials); },
                    [&](const RevolutionSurface& r) {
                      return revolution_find(r, point, hint, trials);
                    },
                },
                k.kind);
          },
          [&](const BsplineSurface<Point3>& k) {
            return geometry::bspline_find_parameter(k, point, hint, trials);
          },
          [&](const NurbsSurface& k) {
            return geometry::nurbs_find_parameter(k, point, hint, trials);
          },
      },
      surface.kind);
}

std::optional<Point2> nearest_parameter(const Surface& surface, const Point3& point,
                                        std::optional<Point2> hint, std::size_t trials) {
  return std::visit(
      Overloaded{
          [&](const ElementarySurface& k) {
            return elementary_nearest(surface, k, point, hint, trials);
          },
          [&](const SweptSurface& k) { return swept_nearest(surface, k, point, hint, trials); },
          [&](const BsplineSurface<Point3>& k) {
            const Point2 start = hint ? *hint : bspline_nearest_presearch(k, point);
            return k.search_nearest_parameter(point, start, trials);
          },
          [&](const NurbsSurface& k) {
            Point2 start;
            if (hint) {
              start = *hint;
            } else {
              const auto [u_range, v_range] = k.parameter_range();
              start = k.nearest_parameter_presearch(point, u_range.first, u_range.second,
                                                    v_range.first, v_range.second);
            }
            return k.search_nearest_parameter(point, start, trials);
          },
      },
      surface.kind);
}

SurfaceSecondDerivatives surface_second_derivatives(const Surface& surface, double u, double v) {
  return {surface.evaluate(u, v),      surface.u_derivative(u, v),  surface.v_derivative(u, v),
          surface.uu_derivative(u, v), surface.uv_derivative(u, v), surface.vv_derivative(u, v)};
}

FootPointResult search_foot_point(const Surface& surface, const Point3& point, const Point2& start,
                                  std::size_t trials) {
  return foot_point_newton(
      [&](double u, double v) { return surface_second_derivatives(surface, u, v); }, point,
      FootPoint{start.x, start.y, 0.0}, trials);
}

}  // namespace vantorel::kernel::geometry::step_geometry
