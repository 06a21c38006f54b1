/*
 * Interpolates x, y, z and w as four separate scalar functions of the section parameter, then
 * converts the values, slopes and second derivatives at the sections into Bézier points of quintic
 * spans strung on one knot vector. The separate average_knots turns a knot vector into normalised
 * positions, one per control point.
 */
#include "kernel/adapter/boundary/boundary_columns.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "kernel/api/skin/skin_plan.hpp"
#include "kernel/geometry/geometry_error.hpp"
#include "kernel/geometry/knot_vec.hpp"

namespace vantorel::kernel::adapter {

using core::Vector4;

KernelResult<HomogeneousCurve> interpolate_boundary_column(std::span<const double> params,
                                                           std::span<const Vector4> column,
                                                           const EndConditionVectors& start,
                                                           const EndConditionVectors& end) {
  const std::vector<double> xs(params.begin(), params.end());
  const std::size_t m = xs.size();
  std::vector<Vector4> slopes(column.size()), seconds(column.size());
  for (std::size_t k = 0; k < 4; ++k) {
    std::vector<double> ys;
    ys.reserve(column.size());
    for (const Vector4& p : column) ys.push_back(p[k]);
    std::optional<double> s0, s1;
    if (start.kind != EndVectorKind::Free) s0 = start.first[k];
    if (end.kind != EndVectorKind::Free) s1 = end.first[k];
    auto [d, a] = api::skin::interpolate_section_values(xs, ys, s0, s1);
    for (std::size_t i = 0; i < m; ++i) {
      slopes[i][k] = d[i];
      seconds[i][k] = a[i];
    }
  }
  // The interpolation accepts end slopes only, so a prescribed second derivative replaces the
  // computed one afterwards. It enters only the span next to that end, and the other spans keep
  // their shape.
  if (start.kind == EndVectorKind::FirstAndSecond) seconds.front() = start.second;
  if (end.kind == EndVectorKind::FirstAndSecond) seconds.back() = end.second;

  std::vector<Vector4> points;
  points.reserve(5 * (m - 1) + 1);
  points.push_back(column[0]);
  for (std::size_t i = 0; i + 1 < m; ++i) {
    const double h = xs[i + 1] - xs[i];
    const Vector4& p0 = column[i];
    const Vector4& p1 = column[i + 1];
    // Bézier form of the quintic with given value, slope and second derivative at both ends. For h
    // = 2 the first two inner points are p0 + 0.4 slope and p0 + 0.8 slope + 0.2 second. p1 closes
    // this span and opens the next, hence 5(m - 1) + 1 points.
    points.push_back(p0 + slopes[i] * (h / 5.0));
    points.push_back(p0 + slopes[i] * (2.0 * h / 5.0) + seconds[i] * (h * h / 20.0));
    points.push_back(p1 - slopes[i + 1] * (2.0 * h / 5.0) + seconds[i + 1] * (h * h / 20.0));
    points.push_back(p1 - slopes[i + 1] * (h / 5.0));
    points.push_back(p1);
  }
  std::vector<double> knots;
  knots.reserve(5 * m + 2);
  for (std::size_t i = 0; i < m; ++i) {
    // Six knots at each end and five inside make 5m + 2, the point count plus six: m = 4 gives 16
    // points and 22 knots. Fivefold inner knots alone guarantee only continuity; smoothness comes
    // from adjacent spans sharing slope and second derivative.
    const std::size_t repeat = (i == 0 || i + 1 == m) ? 6 : 5;
    knots.insert(knots.end(), repeat, xs[i]);
  }
  std::sort(knots.begin(), knots.end());
  // Checks the control weights, not just those at the sections: if all are positive, so is the
  // weight everywhere on the curve. NaN fails too.
  for (const Vector4& p : points)
    if (!(p.w > 0.0))
      return base::Err(KernelError::invalid(
          "boundary interpolation produced a non-positive weight (sections too different)"));
  auto curve =
      HomogeneousCurve::try_new(geometry::KnotVec::from_vec(std::move(knots)), std::move(points));
  if (!curve.has_value())
    return base::Err(
        KernelError::invalid("boundary column: " + geometry::to_string(curve.error())));
  return std::move(curve).value();
}

std::vector<double> average_knots(std::span<const double> knots, std::size_t degree,
                                  std::size_t count) {
  std::vector<double> out(count, 0.0);
  if (knots.empty()) return out;
  const std::size_t d = std::max<std::size_t>(degree, 1);
  const double first = knots.front();
  const double range = knots.back() - first;
  for (std::size_t j = 0; j < count; ++j) {
    double sum = 0.0;
    // Each abscissa is the mean of the d knots after knot j: over {2, 2, 6, 6} with degree 1 the
    // means 2 and 6 become 0 and 1.
    for (std::size_t i = j + 1; i <= j + d && i < knots.size(); ++i) sum += knots[i];
    const double g = (sum / static_cast<double>(d) - first) / range;
    out[j] = std::clamp(g, 0.0, 1.0);
  }
  return out;
}

}  // namespace vantorel::kernel::adapter
