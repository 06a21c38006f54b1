/*
 * Builds a B-spline through homogeneous points by joining one Bézier piece per parameter interval.
 * Once the input is accepted, a slope is found for every point, prescribed end derivatives take
 * precedence, and an end with a second derivative raises the form from cubic to quintic. Slopes
 * and second derivatives are then turned into control points, with knots repeated to match. Each
 * form leaves through checked_curve, so weights and knots meet the same checks whichever path was
 * taken.
 */
#include "kernel/adapter/modeling/section_interpolation.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "kernel/geometry/geometry_error.hpp"
#include "kernel/geometry/knot_vec.hpp"

namespace vantorel::kernel::adapter::loft {
namespace {

using core::Vector4;
using Curve4 = geometry::BsplineCurve<Vector4>;

KernelError failed(const geometry::GeometryError& error) {
  return KernelError::invalid("section interpolation failed: " + geometry::to_string(error));
}

// The end slope from the two nearest chords: E = ((2p + q)c − pe)/(p + q),
// zero when it points against the first chord, at most three chord slopes
// when the chords turn.
double end_slope(double p, double q, double c, double e) {
  // With p = q = 1, c = 1 and e = −11 this gives (3 + 11)/2 = 7, which the limit below cuts to 3.
  // With e = 4 it gives −0.5, which becomes 0.
  double slope = ((2 * p + q) * c - p * e) / (p + q);
  if (c * slope <= 0) return 0;
  if (c * e <= 0 && std::abs(slope) > 3 * std::abs(c)) slope = 3 * c;
  return slope;
}

bool increasing(std::span<const double> t) {
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (!std::isfinite(t[i])) return false;
    // Written as a negated comparison on finite values, this refuses equal neighbours too, so
    // every interval has a length that can be divided by.
    if (i > 0 && !(t[i] > t[i - 1])) return false;
  }
  return true;
}

// Weight check, then the curve's own checks, as the refusals list them.
KernelResult<Curve4> checked_curve(std::vector<double> knots, std::vector<Vector4> points) {
  // Positive control weights keep the weight positive along the whole curve, so projecting a point
  // never divides by zero. The negated test also catches NaN.
  for (const Vector4& p : points)
    if (!(p.w > 0))
      return base::Err(
          KernelError::invalid("section interpolation produced a non-positive weight"));
  std::stable_sort(knots.begin(), knots.end());
  if (points.empty()) return base::Err(failed(geometry::GeometryError::EmptyControlPoints()));
  // The degree is knots − points − 1, so there must be more knots than points.
  if (points.size() >= knots.size())
    return base::Err(
        failed(geometry::GeometryError::TooShortKnotVector(knots.size(), points.size())));
  // Strictly increasing parameters can still span no more than the tolerance.
  if (std::abs(knots.back() - knots.front()) <= geometry::kKnotTolerance)
    return base::Err(failed(geometry::GeometryError::ZeroRange()));
  auto knot_vec = geometry::KnotVec::try_from_vec(std::move(knots));
  if (!knot_vec) return base::Err(failed(knot_vec.error()));
  auto curve = Curve4::try_new(std::move(knot_vec.value()), std::move(points));
  if (!curve) return base::Err(failed(curve.error()));
  return std::move(curve.value());
}

// t_0 repeated `ends` times, each interior parameter `inner` times, the last
// parameter `ends` times.
std::vector<double> hermite_knots(std::span<const double> t, std::size_t ends, std::size_t inner) {
  // For t = {0, 0.3, 1} with ends 4 and inner 3 this gives 11 knots; the cubic form supplies 7
  // points, hence degree 3. The repeated inner knots alone promise only continuity, so smoothness
  // at a joint rests on the control points either side of it.
  std::vector<double> knots(ends, t.front());
  for (std::size_t i = 1; i + 1 < t.size(); ++i) knots.insert(knots.end(), inner, t[i]);
  knots.insert(knots.end(), ends, t.back());
  return knots;
}

}  // namespace

Vector4 gather_vector4(const std::array<std::vector<double>, 4>& coordinates, std::size_t i) {
  return {coordinates[0].at(i), coordinates[1].at(i), coordinates[2].at(i), coordinates[3].at(i)};
}

std::vector<double> pchip_slopes(std::span<const double> x, std::span<const double> y) {
  const std::size_t n = y.size();
  std::vector<double> h(n - 1), delta(n - 1);
  for (std::size_t k = 0; k + 1 < n; ++k) {
    h[k] = x[k + 1] - x[k];
    delta[k] = (y[k + 1] - y[k]) / h[k];
  }
  if (n == 2) return {delta[0], delta[0]};
  std::vector<double> slopes(n, 0.0);
  for (std::size_t i = 1; i + 1 < n; ++i) {
    // Chords of opposite sign or a flat one leave the slope at 0, which also keeps zero out of the
    // divisions. Otherwise the slope is a weighted harmonic mean: unit steps with chords 1 and 4
    // give 6/(3 + 0.75) = 1.6.
    if (delta[i - 1] * delta[i] > 0)
      slopes[i] = 3 * (h[i - 1] + h[i]) /
                  ((h[i - 1] + 2 * h[i]) / delta[i - 1] + (2 * h[i - 1] + h[i]) / delta[i]);
  }
  slopes[0] = end_slope(h[0], h[1], delta[0], delta[1]);
  // The far end is the start rule mirrored, so the last interval comes first and the one before it
  // second.
  slopes[n - 1] = end_slope(h[n - 2], h[n - 3], delta[n - 2], delta[n - 3]);
  return slopes;
}

std::array<Vector4, 2> hermite_second_derivatives(std::span<const double> parameters,
                                                  std::span<const Vector4> points,
                                                  std::span<const Vector4> slopes, std::size_t i) {
  const double h = parameters[i + 1] - parameters[i];
  const Vector4 chord = points[i + 1] - points[i];
  return {(chord * 6.0 - (slopes[i] * 4.0 + slopes[i + 1] * 2.0) * h) / (h * h),
          ((slopes[i] * 2.0 + slopes[i + 1] * 4.0) * h - chord * 6.0) / (h * h)};
}

KernelResult<Curve4> interpolate_across_sections(std::span<const double> parameters,
                                                 std::span<const Vector4> points,
                                                 const std::optional<EndDerivative>& start,
                                                 const std::optional<EndDerivative>& end) {
  const std::size_t a = points.size();
  // The count is tested first, since the code below reads t[0] and t[1] and subtracts from a
  // without further checks.
  if (a < 2 || parameters.size() != a || !increasing(parameters))
    return base::Err(
        KernelError::invalid("section interpolation needs increasing parameters, one per point"));
  const std::span<const double> t = parameters;
  if (!start && !end && a == 2)
    return checked_curve({t[0], t[0], t[1], t[1]}, {points[0], points[1]});

  std::vector<Vector4> m(a);
  if (a > 2) {
    std::array<std::vector<double>, 4> per_coordinate;
    std::vector<double> values(a);
    for (std::size_t c = 0; c < 4; ++c) {
      for (std::size_t i = 0; i < a; ++i) values[i] = points[i][c];
      per_coordinate[c] = pchip_slopes(t, values);
    }
    for (std::size_t i = 0; i < a; ++i) m[i] = gather_vector4(per_coordinate, i);
    // Replacing the ends after the PCHIP pass leaves the interior slopes dependent on the points
    // alone. Prescribed slopes are not limited in any way.
    if (start) m[0] = start->first;
    if (end) m[a - 1] = end->first;
  } else {
    // Two points: an end that is not prescribed takes the slope that leaves
    // the cubic without curvature there.
    const Vector4 chord = (points[1] - points[0]) * (3.0 / (t[1] - t[0]));
    if (start) m[0] = start->first;
    if (end) m[1] = end->first;
    // `chord` is three times the chord slope, and zero curvature at the end means 2·m0 + 4·m1 =
    // 2·chord. A chord slope of 1 with m0 = 0 gives m1 = 1.5.
    if (start && !end) m[1] = (chord - m[0]) / 2.0;
    if (end && !start) m[0] = (chord - m[1]) / 2.0;
  }

  const bool quintic = (start && start->second) || (end && end->second);
  // Each interval appends its points after its start, so a section point shared by two pieces is
  // stored once.
  std::vector<Vector4> control{points[0]};
  if (!quintic) {
    for (std::size_t i = 0; i + 1 < a; ++i) {
      const double h = t[i + 1] - t[i];
      // A cubic piece leaves with slope 3·(P1 − P0)/h, hence the h/3. A weight of 1 with slope −6
      // over h = 1 gives 1 − 2 = −1, which checked_curve refuses.
      control.push_back(points[i] + m[i] * (h / 3));
      control.push_back(points[i + 1] - m[i + 1] * (h / 3));
      control.push_back(points[i + 1]);
    }
    return checked_curve(hermite_knots(t, 4, 3), std::move(control));
  }

  std::vector<Vector4> s(a);
  // An end without its own second derivative takes the one the cubic form would have there.
  s[0] = start && start->second ? *start->second : hermite_second_derivatives(t, points, m, 0)[0];
  s[a - 1] = end && end->second ? *end->second : hermite_second_derivatives(t, points, m, a - 2)[1];
  // The cubics on either side generally disagree here; giving both pieces their mean makes the
  // second derivative continuous.
  for (std::size_t i = 1; i + 1 < a; ++i)
    s[i] = (hermite_second_derivatives(t, points, m, i - 1)[1] +
            hermite_second_derivatives(t, points, m, i)[0]) /
           2.0;
  for (std::size_t i = 0; i + 1 < a; ++i) {
    const double h = t[i + 1] - t[i];
    control.push_back(points[i] + m[i] * (h / 5));
    // A quintic piece starts with second derivative 20·(P2 − 2·P1 + P0)/h². For h = 1, m = 5 and s
    // = 20 the points sit at offsets 0, 1 and 3, and 20·(3 − 2) returns 20.
    control.push_back(points[i] + m[i] * (2 * h / 5) + s[i] * (h * h / 20));
    control.push_back(points[i + 1] - m[i + 1] * (2 * h / 5) + s[i + 1] * (h * h / 20));
    control.push_back(points[i + 1] - m[i + 1] * (h / 5));
    control.push_back(points[i + 1]);
  }
  return checked_curve(hermite_knots(t, 6, 5), std::move(control));
}

}  // namespace vantorel::kernel::adapter::loft
