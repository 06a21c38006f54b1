// Notation: P the point, P' = M⁻¹·P (divided by its fourth coordinate) the
// point in a placed entity's frame, (h₁, h₂) the hint in the entity's order,
// TOL = 1e-6. A point *matches* another when every coordinate differs by at
// most TOL. For a revolution with origin o and unit axis a, h and ρ are the
// height along and the distance from the axis, h_c and ρ_c those of the
// profile point c(t).
#include "kernel/geometry/exact_point.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "base/panic.hpp"
#include "kernel/core/overloaded.hpp"
#include "kernel/geometry/point_search_impl.hpp"
#include "kernel/geometry/revolution_nearest_impl.hpp"
#include "kernel/geometry/surface_inversion.hpp"
#include "kernel/geometry/surface_search.hpp"
#include "kernel/geometry/tolerances.hpp"

namespace vantorel::kernel::geometry {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

using core::Overloaded;
using point_search_detail::clamp_unit;
using point_search_detail::entity_order;
using point_search_detail::local_point;
using point_search_detail::matches;
using point_search_detail::surface_order;

std::optional<Point2> plane_find(const Plane& plane, const Point3& point) {
  const Vector3 c = plane_coordinates(plane, point);
  if (!(std::abs(c.z) <= kPointTolerance)) return std::nullopt;
  return Point2(c.x, c.y);
}

std::optional<Point2> sphere_find(const SphericalSurface& surface, const Point3& point,
                                  std::optional<Point2> hint) {
  const std::optional<Point2> h = entity_order(surface.orientation, hint);
  const Vector3 d = local_point(surface.transform, point) - surface.entity.center;
  const double rho = core::magnitude(d);
  if (!(std::abs(surface.entity.radius - rho) <= kPointTolerance)) return std::nullopt;
  const double cz = d.z / rho;
  const double theta = std::acos(clamp_unit(cz));
  const double s = std::sqrt(1.0 - cz * cz);
  double phi = 0.0;
  if (std::abs(s) <= kSineTolerance) {
    phi = h ? h->y : 0.0;
  } else {
    phi = std::acos(clamp_unit(d.x / (rho * s)));
    if (d.y / rho <= 0.0) phi = kTwoPi - phi;
    if (h) phi = turned_toward(phi, h->y);
  }
  return surface_order(surface.orientation, theta, phi);
}

// Gauss–Newton on S(u, v) = P for a T-spline; the iterate is never clamped.
std::optional<Point2> tspline_find(const TsplineSurface& surface, const Point3& point,
                                   std::optional<Point2> hint, std::size_t trials) {
  Point2 uv = hint ? *hint : tspline_nearest_presearch(surface, point);
  for (std::size_t step = 0; step <= trials; ++step) {
    const Vector3 d = surface.evaluate(uv.x, uv.y) - point;
    const Vector3 su = surface.evaluate_derivative(1, 0, uv.x, uv.y);
    const Vector3 sv = surface.evaluate_derivative(0, 1, uv.x, uv.y);
    const double a = core::dot(su, su), b = core::dot(su, sv), c = core::dot(sv, sv);
    const double det = a * c - b * b;
    if (det == 0.0) return std::nullopt;
    const double gu = core::dot(su, d), gv = core::dot(sv, d);
    const double du = (c * gu - b * gv) / det, dv = (a * gv - b * gu) / det;
    uv = Point2(uv.x - du, uv.y - dv);
    if (std::abs(du) <= kStepTolerance && std::abs(dv) <= kStepTolerance) {
      if (matches(surface.evaluate(uv.x, uv.y), point)) return uv;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// The profile point's height along and distance from the axis, and the
// derivative of both in t.
struct ProfileMeridian {
  double height, distance, height_rate, distance_rate;
  Vector3 radial;
};

ProfileMeridian profile_meridian(const RevolutionSurface& entity, double t) {
  const Point3& o = entity.revolution.origin;
  const Vector3& a = entity.revolution.axis;
  const Vector3 c = entity.curve.evaluate(t) - o;
  const Vector3 c1 = entity.curve.derivative(t);
  const double h = core::dot(c, a);
  const Vector3 radial = c - a * h;
  const double rho = core::magnitude(radial);
  const double h1 = core::dot(a, c1);
  // Where the profile meets the axis |r| has no derivative; taking 0 (its
  // smallest subgradient) lets the height alone steer the step, where a 0/0
  // would end the search on a point that does lie on the surface.
  const double rho1 = rho == 0.0 ? 0.0 : core::dot(c1 - a * h1, c) / rho;
  return {h, rho, h1, rho1, radial};
}

// Gauss–Newton on (ρ_c(t) − ρ, h_c(t) − h).
std::optional<double> meridian_gauss_newton(const RevolutionSurface& entity, double height,
                                            double rho, double t, std::size_t trials) {
  for (std::size_t step = 0; step <= trials; ++step) {
    const ProfileMeridian m = profile_meridian(entity, t);
    const double denominator = m.distance_rate * m.distance_rate + m.height_rate * m.height_rate;
    if (denominator == 0.0) return std::nullopt;
    const double next =
        t - ((m.distance - rho) * m.distance_rate + (m.height - height) * m.height_rate) /
                denominator;
    if (std::abs(next - t) <= kStepTolerance) return next;
    t = next;
  }
  return std::nullopt;
}

std::optional<Point2> spline_find(const NurbsSurface& surface, const Point3& point,
                                  std::optional<Point2> hint, std::size_t trials) {
  const auto [u_range, v_range] = surface.parameter_range();
  const Point2 start = hint ? *hint
                            : surface.nearest_parameter_presearch(point, u_range.first,
                                                                  u_range.second, v_range.first,
                                                                  v_range.second);
  const auto exact = [&](const std::optional<Point2>& uv) {
    return uv && matches(surface.evaluate(uv->x, uv->y), point);
  };
  if (auto uv = search_parameter_newton(surface, point, start, trials); exact(uv)) return uv;
  if (auto uv = search_parameter_bounded(surface, point, start, u_range.first, u_range.second,
                                         v_range.first, v_range.second, trials);
      exact(uv))
    return uv;
  return std::nullopt;
}

// A knot vector long enough for its control points, as the ranges require.
void check_grid(const KnotVec& knots, std::size_t count) {
  if (count == 0 || knots.len() < count + 1)
    base::panic("a B-spline surface needs control points and more knots than points in each "
                "direction");
}

}  // namespace

// The frame and its inverse as plane_coordinates makes them, so that the
// product below is its own to the bit.
PlaneParameterSearch::PlaneParameterSearch(const Plane& plane) : origin_(plane.o) {
  const Vector3 a = plane.p - plane.o, b = plane.q - plane.o;
  const Vector3 n = core::normalize(core::cross(a, b));
  inverse_ = core::Matrix3::from_cols(a, b, n).inverse();
}

std::optional<Point2> PlaneParameterSearch::find(const Point3& point) const {
  if (!inverse_) base::panic("the frame of a plane has no inverse");
  const Vector3 c = *inverse_ * (point - origin_);
  if (!(std::abs(c.z) <= kPointTolerance)) return std::nullopt;
  return Point2(c.x, c.y);
}

std::optional<Point2> revolution_find_parameter(const RevolutedCurve& surface, const Point3& point,
                                                std::optional<Point2> hint, std::size_t trials) {
  const RevolutionSurface& entity = surface.entity;
  const Point3& o = entity.revolution.origin;
  const Vector3& a = entity.revolution.axis;
  const Point3 q = local_point(surface.transform, point);
  const std::optional<Point2> h = entity_order(surface.orientation, hint);
  const auto [t0, t1] = entity.curve.parameter_range();
  const auto on_axis = [&](const Point3& x) {
    return revolution_detail::near_zero(core::cross(x - o, a));
  };
  const Point3 start = entity.curve.start_point();
  if (on_axis(start) && matches(start, q))
    return surface_order(surface.orientation, t0, h ? h->y : 0.0);
  const Point3 end = entity.curve.end_point();
  if (on_axis(end) && matches(end, q))
    return surface_order(surface.orientation, t1, h ? h->y : kTwoPi);

  const double height = core::dot(q - o, a);
  const Vector3 radial = (q - o) - a * height;
  const double rho = core::magnitude(radial);
  const double t_start = h ? h->x : revolution_detail::profile_presearch(entity, q);
  std::optional<double> t = meridian_gauss_newton(entity, height, rho, t_start, trials);
  // At a pole (the profile meeting the axis, as a turned half disc does)
  // the distance from the axis has no rate, nor the height where the
  // profile meets the axis square: the iteration cannot leave such a start,
  // which a hint from the pole or the nearest sample of a point beside it
  // gives. It starts again just inside.
  if (!t && on_axis(entity.curve.evaluate(t_start))) {
    t = meridian_gauss_newton(entity, height, rho, revolution_detail::beside_pole(t_start, t0, t1),
                              trials);
  }
  if (!t) return std::nullopt;
  const ProfileMeridian m = profile_meridian(entity, *t);
  if (!(std::abs(m.height - height) <= kPointTolerance &&
        std::abs(m.distance - rho) <= kPointTolerance))
    return std::nullopt;
  const double theta =
      on_axis(q) ? (h ? h->y : 0.0) : revolution_detail::turning_angle(m.radial, radial, a);
  const Point3 found = o + rotation_matrix(a, theta) * (entity.curve.evaluate(*t) - o);
  if (!matches(found, q)) return std::nullopt;
  return surface_order(surface.orientation, *t, theta);
}

std::optional<Point2> torus_find_parameter(const ToroidalSurface& surface, const Point3& point,
                                           std::optional<Point2> hint) {
  const Torus& torus = surface.entity;
  const double big = torus.large_radius, small = torus.small_radius;
  const Point3 q = local_point(surface.transform, point);
  const std::optional<Point2> h = entity_order(surface.orientation, hint);
  const double dx = q.x - torus.center.x, dy = q.y - torus.center.y;
  double u = 0.0, v = 0.0;
  if (small - big > (small + big) * kSpindleShare) {
    const Point2 angles = angle_parameter_near(torus, q, h).angles;
    u = angles.x;
    v = angles.y;
  } else {
    // Both angles by atan2: an arcsine of the height alone (or an arccosine
    // of the x share) loses half its digits where the tube turns over (or
    // the angle about the axis passes 0 and π), and a point 5e-9 off the
    // tube's top was placed 1.7e-4 from itself there and not matched.
    const double rho = std::sqrt(dx * dx + dy * dy);
    v = std::atan2(q.z - torus.center.z, rho - big);
    if (v < 0.0) v += kTwoPi;
    if (h) v = turned_toward(v, h->y);
    u = std::atan2(dy, dx);
    if (u < 0.0) u += kTwoPi;
    if (h) u = turned_toward(u, h->x);
  }
  const double ring = big + small * std::cos(v);
  const Point3 found(torus.center.x + std::cos(u) * ring, torus.center.y + std::sin(u) * ring,
                     torus.center.z + small * std::sin(v));
  if (!matches(found, q)) return std::nullopt;
  return surface_order(surface.orientation, u, v);
}

std::optional<Point2> nurbs_find_parameter(const NurbsSurface& surface, const Point3& point,
                                           std::optional<Point2> hint, std::size_t trials) {
  check_grid(surface.u_knot_vec(), surface.n_u());
  check_grid(surface.v_knot_vec(), surface.n_v());
  return spline_find(surface, point, hint, trials);
}

std::optional<Point2> bspline_find_parameter(const BsplineSurface<Point3>& surface,
                                             const Point3& point, std::optional<Point2> hint,
                                             std::size_t trials) {
  check_grid(surface.u_knot_vec(), surface.n_u());
  check_grid(surface.v_knot_vec(), surface.n_v());
  // With unit weights the rational evaluation reproduces the polynomial one
  // exactly, so one search serves both kinds.
  std::vector<std::vector<Vector4>> rows;
  rows.reserve(surface.n_u());
  for (const auto& row : surface.control_points()) {
    rows.emplace_back();
    rows.back().reserve(row.size());
    for (const Point3& p : row) rows.back().push_back(core::to_homogeneous(p));
  }
  const NurbsSurface rational(BsplineSurface<Vector4>::new_unchecked(
      surface.u_knot_vec(), surface.v_knot_vec(), std::move(rows)));
  return spline_find(rational, point, hint, trials);
}

std::optional<Point2> find_parameter(const Surface& surface, const Point3& point,
                                     std::optional<Point2> hint, std::size_t trials) {
  return std::visit(
      Overloaded{
          [&](const Plane& p) { return plane_find(p, point); },
          [&](const BsplineSurface<Point3>& s) {
            return bspline_find_parameter(s, point, hint, trials);
          },
          [&](const NurbsSurface& s) { return nurbs_find_parameter(s, point, hint, trials); },
          [&](const RevolutedCurve& s) {
            return revolution_find_parameter(s, point, hint, trials);
          },
          [&](const TsplineSurface& s) { return tspline_find(s, point, hint, trials); },
          [&](const SphericalSurface& s) { return sphere_find(s, point, hint); },
          [&](const ToroidalSurface& s) { return torus_find_parameter(s, point, hint); },
      },
      surface.kind);
}

}  // namespace vantorel::kernel::geometry
