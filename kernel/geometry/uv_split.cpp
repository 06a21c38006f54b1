/*
 * Cuts a parameter-plane curve in place: the visitor picks the handler for the stored kind, which
 * shortens the argument to the part before t and returns the part after it. Lines, polylines and
 * conics are cut here on their own data, while both spline kinds delegate to their cut member.
 */
#include "kernel/geometry/uv_split.hpp"

#include <cmath>
#include <utility>
#include <vector>

#include "base/checked.hpp"
#include "kernel/core/overloaded.hpp"
#include "kernel/geometry/tolerances.hpp"

namespace vantorel::kernel::geometry {
namespace {

using core::Overloaded;

Polyline<Point2> split_polyline(Polyline<Point2>& polyline, double t) {
  std::vector<Point2>& points = polyline.points;
  const std::size_t n = points.size();
  if (t < 0.0) return Polyline<Point2>{std::exchange(points, {})};
  // The negated ≤ also catches an empty polyline: with n = 0 and t = 0, 1 ≤ 0 fails, so no vertex
  // is read.
  if (!(t + 1.0 <= static_cast<double>(n))) return Polyline<Point2>{};  // beyond, or NaN

  // 0 ≤ t ≤ n − 1 here, so i names a vertex and f < 1 is only 0 at the last.
  const std::size_t i = static_cast<std::size_t>(std::floor(t));
  const double f = t - static_cast<double>(i);
  using Index = std::ptrdiff_t;
  // At the last vertex f is 0, so this branch returns before i + 1 could run past the end.
  if (std::abs(f) <= kParameterTolerance) {
    Polyline<Point2> after{
        std::vector<Point2>(points.begin() + static_cast<Index>(i), points.end())};
    points.resize(i + 1);
    return after;
  }
  const Point2& a = base::checked_at(points, i);
  const Point2 q = a + (base::checked_at(points, i + 1) - a) * f;
  Polyline<Point2> after{{q}};
  // The tail must be copied before the resize below drops it.
  after.points.insert(after.points.end(), points.begin() + static_cast<Index>(i + 1), points.end());
  points.resize(i + 1);
  points.push_back(q);
  return after;
}

UvConic split_conic(UvConic& conic, double t) {
  UvConic after = conic;
  auto& [t0, t1] = conic.entity.range;
  if (conic.orientation) {
    after.entity.range = {t, t1};
    t1 = t;
  } else {
    // Computed before t0 is overwritten, as t0 refers into the conic: range (0, 1) and t = 0.25
    // give s = 0.75.
    const double s = t0 + t1 - t;
    after.entity.range = {t0, s};
    t0 = s;
  }
  return after;
}

}  // namespace

UvCurve split_off(UvCurve& curve, double t) {
  return std::visit(
      Overloaded{
          [t](Line<Point2>& line) -> UvCurve {
            const Point2 m = line.p0 + (line.p1 - line.p0) * t;
            const Line<Point2> after{m, line.p1};
            line.p1 = m;
            return after;
          },
          [t](Polyline<Point2>& polyline) -> UvCurve { return split_polyline(polyline, t); },
          [t](UvConic& conic) -> UvCurve { return split_conic(conic, t); },
          [t](BsplineCurve<Point2>& bspline) -> UvCurve { return bspline.cut(t); },
          [t](NurbsCurve<Vector3>& nurbs) -> UvCurve { return nurbs.cut(t); },
      },
      curve.kind);
}

}  // namespace vantorel::kernel::geometry
