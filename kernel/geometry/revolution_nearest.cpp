/*
 * Finds the parameters of the point nearest to a given one on a placed surface of revolution. The
 * fast path brings the point into the entity frame with the inverse placement, runs Newton there
 * on the profile parameter alone, and gets the angle directly. Under a similarity that answer can
 * stand; otherwise it starts a two-parameter foot-point iteration in model space. Hints and ranges
 * arrive in surface order, are exchanged to entity order (t, θ) for the work, and results are
 * exchanged back. The grid search does not depend on the fast path and works on placed points
 * throughout.
 */
#include "kernel/geometry/revolution_nearest.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

#include "base/env.hpp"
#include "base/panic.hpp"
#include "kernel/geometry/foot_point.hpp"
#include "kernel/geometry/placement_inverse.hpp"
#include "kernel/geometry/revolution_nearest_impl.hpp"
#include "kernel/geometry/tolerances.hpp"

namespace vantorel::kernel::geometry {

using revolution_detail::near_zero;
using revolution_detail::turning_angle;

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr std::size_t kLocalSamples = 50;
constexpr std::size_t kGridDivisions = 100;

// Both ends of the profile; an open end stops the operation.
std::pair<double, double> profile_bounds(const Curve& curve) {
  return point_search_detail::bounded(curve.parameter_bounds());
}

using point_search_detail::entity_order;
using point_search_detail::surface_order;

// Axis columns of equal squared length, mutually perpendicular, bottom row
// (0, 0, 0, 1): all within an absolute 1e-10.
bool is_revolution_similarity(const Matrix4& m) {
  const Vector3 c0 = m.cols[0].truncate(), c1 = m.cols[1].truncate(), c2 = m.cols[2].truncate();
  // Such a placement multiplies every distance by the same factor √e, so the nearest point stays
  // the nearest; a scale of 2 gives e = 4. The sign of the determinant is not tested, so mirrors
  // pass too. A collapsed or very small first column fails because e must exceed the tolerance.
  const double e = core::magnitude2(c0);
  const auto small = [](double x) { return std::abs(x) <= kSimilarityTolerance; };
  return e > kSimilarityTolerance && small(core::magnitude2(c1) - e) &&
         small(core::magnitude2(c2) - e) && small(core::dot(c0, c1)) && small(core::dot(c0, c2)) &&
         small(core::dot(c1, c2)) && small(m.cols[0].w) && small(m.cols[1].w) &&
         small(m.cols[2].w) && small(m.cols[3].w - 1.0);
}

using revolution_detail::Meridian;
using revolution_detail::meridian;

// The pole rule at one profile end: the end lies on the axis, the point lies
// on the axis, and the point is on the side the surface normal there points to.
bool beyond_pole(const Point3& end, const Vector3& normal, const Point3& local, const Point3& origin,
                 const Vector3& axis) {
  // A cross product with the axis vanishes for offsets parallel to it, which tests both positions
  // without a projection. Equality in the last test accepts the pole itself.
  return near_zero(core::cross(end - origin, axis)) && near_zero(core::cross(local - end, axis)) &&
         core::dot(normal, local - end) >= 0.0;
}

// Newton on f(t) = (|r| − ρ)·|r|′ + (h − h_Q)·h′, half the derivative of the
// squared distance from Q to the circle of C(t).
std::optional<double> meridian_newton(const Curve& curve, const Point3& origin, const Vector3& axis,
                                      const Meridian& q, double t, std::size_t trials) {
  const double rho = core::magnitude(q.radial);
  for (std::size_t step = 0; step <= trials; ++step) {
    const Vector3 c = curve.evaluate(t) - origin;
    const Vector3 c1 = curve.derivative(t), c2 = curve.second_derivative(t);
    const double h = core::dot(c, axis), h1 = core::dot(c1, axis), h2 = core::dot(c2, axis);
    const Vector3 r = c - axis * h, r1 = c1 - axis * h1, r2 = c2 - axis * h2;
    const double len = core::magnitude(r);
    const double rr1 = core::dot(r, r1);
    const double d1 = rr1 / len;
    // This is |r|″, from differentiating |r|′ = r·r′/|r| once more. With r = (3, 0, 0), r′ = (1,
    // 0, 0), r″ = 0 and constant height it is 1/3 − 9/27 = 0; for ρ = 5 then f = −2 and df = 1,
    // and one step of +2 reaches the radius 5.
    const double d2 = (core::magnitude2(r1) + core::dot(r, r2)) / len - rr1 * rr1 / (len * len * len);
    const double f = (len - rho) * d1 + (h - q.height) * h1;
    const double df = d1 * d1 + h1 * h1 + (len - rho) * d2 + (h - q.height) * h2;
    if (df == 0.0) return std::nullopt;
    const double next = t - f / df;
    if (std::abs(next - t) <= kStepTolerance) return next;
    t = next;
  }
  return std::nullopt;
}

Matrix4 inverse_or_stop(const Matrix4& m) {
  const std::optional<Matrix4> inverse = placement_inverse(m);
  if (!inverse) base::panic("transform matrix must be invertible!");
  return *inverse;
}

}  // namespace

namespace revolution_detail {

double turning_angle(const Vector3& from, const Vector3& to, const Vector3& axis) {
  const Vector3 a = from / core::magnitude(from), b = to / core::magnitude(to);
  // acos covers [0, π] only, so the sign of axis·(a × b) picks the half turn: about z, from (1, 0,
  // 0) to (0, −1, 0) gives π/2 with a negative sign, hence 3π/2. Rounding can push the dot product
  // of unit vectors just past 1, where acos is NaN; the clamp prevents that.
  const double theta = std::acos(std::clamp(core::dot(a, b), -1.0, 1.0));
  return core::dot(axis, core::cross(a, b)) < 0.0 ? kTwoPi - theta : theta;
}

double profile_presearch(const RevolutionSurface& entity, const Point3& local) {
  const Curve& curve = entity.curve;
  const Point3& o = entity.revolution.origin;
  const Vector3& k = entity.revolution.axis;
  const auto [ta, tb] = profile_bounds(curve);
  return nearest_circle_sample(
      curve, o, k, meridian(local - o, k), kLocalSamples, ta, [ta, tb](std::size_t i) {
        // Weighting both ends gives exactly ta at i = 0 and tb at i = 50, so the ends are sampled
        // without rounding.
        const double s = static_cast<double>(i) / static_cast<double>(kLocalSamples);
        return s * tb + (1.0 - s) * ta;
      });
}

}  // namespace revolution_detail

SurfaceSecondDerivatives revolution_second_derivatives(const RevolutedCurve& surface, double u,
                                                       double v) {
  const auto [t, theta] = surface.entity_parameters(u, v);
  const Curve& curve = surface.entity.curve;
  const Point3& o = surface.entity.revolution.origin;
  const Vector3& k = surface.entity.revolution.axis;
  const Vector3 c = curve.evaluate(t) - o;
  const Vector3 c1 = curve.derivative(t), c2 = curve.second_derivative(t);
  const core::Matrix3 r0 = rotation_matrix_derivative(k, theta, 0);
  const core::Matrix3 r1 = rotation_matrix_derivative(k, theta, 1);
  const core::Matrix3 r2 = rotation_matrix_derivative(k, theta, 2);
  const Matrix4& m = surface.transform;
  // The point takes the translation of the placement, the derivatives must not. R is
  // differentiated in θ and C in t, so the mixed derivative takes one of each.
  const Point3 point = place_point(m, o + rotation_matrix(k, theta) * c);
  const Vector3 st = place_vector(m, r0 * c1), stheta = place_vector(m, r1 * c);
  const Vector3 stt = place_vector(m, r0 * c2), sttheta = place_vector(m, r1 * c1);
  const Vector3 sthetatheta = place_vector(m, r2 * c);
  if (surface.orientation) return {point, st, stheta, stt, sttheta, sthetatheta};
  // Exchanging u and v swaps the first and the pure second derivatives; the mixed one is symmetric
  // and stays.
  return {point, stheta, st, sthetatheta, sttheta, stt};
}

std::optional<Point2> revolution_nearest_local(const RevolutionSurface& entity, const Point3& local,
                                               std::optional<Point2> hint, std::size_t trials) {
  const Curve& curve = entity.curve;
  const Point3& o = entity.revolution.origin;
  const Vector3& k = entity.revolution.axis;
  const auto [t0, t1] = curve.parameter_range();

  // d0 × (k × d0) is k without its part along d0, scaled by |d0|², so the start normal looks to
  // the +k side and the end normal, with the inner factors exchanged, to the −k side. For a half
  // circle from (0, 0, 1) to (0, 0, −1) about z, d0 points along +x, the start normal is (0, 0,
  // 1), and the point (0, 0, 3) passes with 2 ≥ 0.
  const Vector3 d0 = curve.derivative(t0);
  if (beyond_pole(curve.start_point(), core::normalize(core::cross(d0, core::cross(k, d0))), local,
                  o, k))
    return Point2(t0, hint ? hint->y : 0.0);
  const Vector3 d1 = curve.derivative(t1);
  if (beyond_pole(curve.end_point(), core::normalize(core::cross(d1, core::cross(d1, k))), local, o,
                  k))
    return Point2(t1, hint ? hint->y : kTwoPi);

  const Meridian q = meridian(local - o, k);
  const double start = hint ? hint->x : revolution_detail::profile_presearch(entity, local);
  std::optional<double> t = meridian_newton(curve, o, k, q, start, trials);
  // A start at a pole (the nearest sample of a point beside the axis, far
  // from the next sample on a big turned half disc) gives the distance from
  // the axis no rate, and Newton cannot leave it: start again just inside,
  // as the exact point search does.
  if (!t && near_zero(core::cross(curve.evaluate(start) - o, k))) {
    t = meridian_newton(curve, o, k, q, revolution_detail::beside_pole(start, t0, t1), trials);
  }
  if (!t) return std::nullopt;
  // For a point on the axis the whole circle is equally far and r_Q has no direction to turn to,
  // so the hinted angle is kept.
  if (near_zero(core::cross(local - o, k))) return Point2(*t, hint ? hint->y : 0.0);
  const Meridian c = meridian(curve.evaluate(*t) - o, k);
  return Point2(*t, turning_angle(c.radial, q.radial, k));
}

namespace {

enum class Refinement { WhenNotSimilar, Always };

std::optional<Point2> fast_path(const RevolutedCurve& surface, const Point3& point,
                                std::optional<Point2> hint, std::size_t trials,
                                Refinement refinement) {
  const std::optional<Point2> entity_hint = entity_order(surface.orientation, hint);
  // With Always the first operand already decides, and neither the environment nor the matrix is
  // consulted.
  const bool final_answer = refinement == Refinement::WhenNotSimilar &&
                            !base::env_present_utf8(kDisableRevolutionNearestFastPath) &&
                            is_revolution_similarity(surface.transform);
  if (final_answer) {
    const std::optional<Matrix4> inverse = placement_inverse(surface.transform);
    if (!inverse) return std::nullopt;
    const std::optional<Point2> local = revolution_nearest_local(
        surface.entity, core::transform_point(*inverse, point), entity_hint, trials);
    if (!local) return std::nullopt;
    return surface_order(surface.orientation, *local);
  }
  // Where the placement is no similarity the local answer is only a guess: with x stretched by 3,
  // offsets (1, 0, 0) and (0, 2, 0) get the lengths 3 and 2 and change their order. The refinement
  // gets the full trials budget again.
  const Matrix4 inverse = inverse_or_stop(surface.transform);
  const std::optional<Point2> local = revolution_nearest_local(
      surface.entity, core::transform_point(inverse, point), entity_hint, trials);
  if (!local) return std::nullopt;
  return revolution_search_nearest_parameter(surface, point,
                                             surface_order(surface.orientation, *local), trials);
}

}  // namespace

std::optional<Point2> revolution_nearest_fast_path(const RevolutedCurve& surface, const Point3& point,
                                                   std::optional<Point2> hint, std::size_t trials) {
  return fast_path(surface, point, hint, trials, Refinement::WhenNotSimilar);
}

std::optional<Point2> revolution_nearest_refined(const RevolutedCurve& surface, const Point3& point,
                                                 std::optional<Point2> hint, std::size_t trials) {
  return fast_path(surface, point, hint, trials, Refinement::Always);
}

Point2 revolution_nearest_presearch(const RevolutedCurve& surface, const Point3& point,
                                    std::pair<double, double> u_range,
                                    std::pair<double, double> v_range) {
  const auto [t_range, theta_range] =
      surface.orientation ? std::pair{u_range, v_range} : std::pair{v_range, u_range};
  const Point3& o = surface.entity.revolution.origin;
  const Vector3& k = surface.entity.revolution.axis;
  const auto sample = [](std::size_t j, std::pair<double, double> range) {
    const double s = static_cast<double>(j) / static_cast<double>(kGridDivisions);
    return s * range.second + (1.0 - s) * range.first;
  };
  // Profile and rotation vary independently, so one table of each serves all 10201 pairs and the
  // inner loop is left with a product and the placement.
  std::array<double, kGridDivisions + 1> ts{}, thetas{};
  std::array<Vector3, kGridDivisions + 1> offsets{};
  std::array<core::Matrix3, kGridDivisions + 1> rotations{};
  for (std::size_t j = 0; j <= kGridDivisions; ++j) {
    ts[j] = sample(j, t_range);
    offsets[j] = surface.entity.curve.evaluate(ts[j]) - o;
    thetas[j] = sample(j, theta_range);
    rotations[j] = rotation_matrix(k, thetas[j]);
  }
  Point2 best(0.0, 0.0);
  double best_d2 = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i <= kGridDivisions; ++i) {
    for (std::size_t j = 0; j <= kGridDivisions; ++j) {
      // u outer: the profile when the orientation is set, the angle otherwise.
      const std::size_t it = surface.orientation ? i : j, ik = surface.orientation ? j : i;
      // Distances are compared after placement, since an uneven scale can change which sample is
      // nearest. With orientation false, i = 10 and j = 20 pair thetas[10] with ts[20], stored as
      // u = θ and v = t.
      const Point3 x = place_point(surface.transform, o + rotations[ik] * offsets[it]);
      const double d2 = core::distance2(x, point);
      if (d2 < best_d2) {
        best_d2 = d2;
        best = surface_order(surface.orientation, Point2(ts[it], thetas[ik]));
      }
    }
  }
  return best;
}

std::optional<Point2> revolution_search_nearest_parameter(const RevolutedCurve& surface,
                                                          const Point3& point, const Point2& start,
                                                          std::size_t trials) {
  // The callback yields derivatives in surface order, so start and result need no exchange here.
  const FootPointResult result = foot_point_newton(
      [&](double u, double v) { return revolution_second_derivatives(surface, u, v); }, point,
      FootPoint{start.x, start.y, 0.0}, trials);
  if (!result) return std::nullopt;
  return Point2(result->u, result->v);
}

}  // namespace vantorel::kernel::geometry
