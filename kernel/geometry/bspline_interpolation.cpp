// Interpolation by the averaging technique. With n pairs (t_i, P_i) and
// degree p = min(n − 1, 3) the knot vector has n + p + 1 knots: p + 1 copies
// of t_0, the interior knots u_i = (t_i + … + t_{i+p−1}) / p for
// i = 1 … n − p − 1, and p + 1 copies of t_{n−1}. Row i of the collocation
// matrix holds the n basis functions at t_i; the system N·C = P is solved
// by elimination without row exchanges, so a zero pivot is a failure, never
// a reason to swap rows. The elimination is recorded once per parameter
// list and replayed on each coordinate of each point list.
#include "kernel/geometry/bspline_interpolation.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "kernel/geometry/collocation.hpp"

namespace vantorel::kernel::geometry {
namespace {

constexpr std::string_view kFitFailed = "curve fit failed: ";

base::Err<std::string> fit_failed(const GeometryError& error) {
  return base::Err(std::string(kFitFailed) + to_string(error));
}

// The averaged knot vector, sorted; none when a knot is not finite (a sum
// of huge parameters can overflow).
std::optional<std::vector<double>> averaged_knots(std::span<const double> t, std::size_t p) {
  const std::size_t n = t.size();
  std::vector<double> knots(p + 1, t.front());
  for (std::size_t i = 1; i + p < n; ++i) {
    double sum = -0.0;
    for (std::size_t k = i; k < i + p; ++k) sum += t[k];
    knots.push_back(sum / static_cast<double>(p));
  }
  knots.insert(knots.end(), p + 1, t.back());
  if (!std::all_of(knots.begin(), knots.end(), [](double k) { return std::isfinite(k); }))
    return std::nullopt;
  std::stable_sort(knots.begin(), knots.end());
  return knots;
}

}  // namespace

base::Result<PreparedCurveFit, std::string> PreparedCurveFit::prepare(
    std::span<const double> parameters) {
  const std::size_t n = parameters.size();
  if (n == 0) return fit_failed(GeometryError::EmptyControlPoints());
  PreparedCurveFit out;
  out.size_ = n;
  if (n == 2) {
    out.knot_vec_ = KnotVec::bezier_knots(1);
    return out;
  }
  // NaN has no place in an increasing order; an infinite parameter would
  // give knots that are not numbers.
  if (!std::all_of(parameters.begin(), parameters.end(), [](double t) { return std::isfinite(t); }))
    return fit_failed(GeometryError::NotSortedVector());
  const std::size_t p = std::min<std::size_t>(n - 1, 3);
  std::optional<std::vector<double>> knots = averaged_knots(parameters, p);
  if (!knots) return fit_failed(GeometryError::NotSortedVector());
  GeometryResult<KnotVec> knot_vec = KnotVec::try_from_vec(std::move(*knots));
  if (!knot_vec) return fit_failed(knot_vec.error());

  GeometryResult<std::vector<std::vector<double>>> rows =
      collocation_matrix(knot_vec.value(), p, parameters);
  if (!rows) return fit_failed(rows.error());
  out.elimination_ = RecordedElimination::record(std::move(rows).value(), n);
  if (!out.elimination_) return fit_failed(GeometryError::GaussianEliminationFailure());
  out.knot_vec_ = std::move(knot_vec).value();
  return out;
}

base::Result<BsplineCurve<Point3>, std::string> PreparedCurveFit::fit(
    std::span<const Point3> points) const {
  if (points.size() != size_)
    return base::Err(std::string(kFitFailed) +
                     "the number of points differs from the number of parameters");
  std::vector<Point3> control_points(points.begin(), points.end());
  if (!elimination_) return BsplineCurve<Point3>(knot_vec_, std::move(control_points));
  elimination_->solve(control_points);
  GeometryResult<BsplineCurve<Point3>> curve =
      BsplineCurve<Point3>::try_new(knot_vec_, std::move(control_points));
  if (!curve) return fit_failed(curve.error());
  return std::move(curve).value();
}

base::Result<BsplineCurve<Point3>, std::string> interpolate_bspline_curve(
    std::span<const double> parameters, std::span<const Point3> points) {
  if (parameters.size() != points.size())
    return base::Err(std::string(kFitFailed) +
                     "the number of points differs from the number of parameters");
  base::Result<PreparedCurveFit, std::string> prepared = PreparedCurveFit::prepare(parameters);
  if (!prepared) return base::Err(std::move(prepared).error());
  return prepared->fit(points);
}

}  // namespace vantorel::kernel::geometry
