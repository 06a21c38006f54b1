// Joining B-spline curves, collecting joined pieces, and merging the doubled
// control columns such joins leave in a surface.
//
// Notation in concat: A and B the working copies of the first and second
// curve, p their common degree once the lower one is raised; the joined
// knot vector is A's knots without their last p + 1 entries followed by all
// of B's, the control points A's followed by B's. All of this happens on the
// copies, so a refused join leaves nothing half-changed.
#include "kernel/geometry/curve_join.hpp"

#include <cmath>
#include <utility>

#include "base/checked.hpp"
#include "base/number_text.hpp"
#include "base/panic.hpp"
#include "kernel/geometry/degree_elevation.hpp"

namespace vantorel::kernel::geometry {
namespace {

// Every coordinate within 1e-6; a NaN difference is never within.
template <ControlPoint P>
bool near_point(const P& a, const P& b) {
  for (std::size_t i = 0; i < P::kDim; ++i)
    if (!(std::abs(a[i] - b[i]) <= kKnotTolerance)) return false;
  return true;
}

}  // namespace

template <ControlPoint P>
std::string to_string(const CurveJoinError<P>& error) {
  if (const auto* gap = std::get_if<ParameterGap>(&error))
    return "The end parameter " + base::plain_number(gap->back) +
           " of the first curve is different from the start parameter " +
           base::plain_number(gap->front) + " of the second curve.";
  const auto& gap = std::get<PointGap<P>>(error);
  return "The end point " + core::debug_text(gap.end) +
         " of the first curve is different from the start point " + core::debug_text(gap.start) +
         " of the second curve.";
}

template <ControlPoint P>
base::Result<BsplineCurve<P>, CurveJoinError<P>> concat(const BsplineCurve<P>& first,
                                                        const BsplineCurve<P>& second) {
  BsplineCurve<P> a = first;
  BsplineCurve<P> b = second;
  while (a.degree() < b.degree()) raise_degree(a);
  while (b.degree() < a.degree()) raise_degree(b);
  clamp_ends(a);
  clamp_ends(b);

  KnotVec knots = a.knot_vec();
  if (const GeometryResult<void> joined = knots.try_append(b.knot_vec(), a.degree()); !joined) {
    // Both copies are clamped, so only a NaN end knot (which no clamping can
    // repeat) gets here with another error; that is a broken curve, not a gap.
    if (joined.error().kind != GeometryError::Kind::DifferentBackFront)
      base::panic("internal error: entered unreachable code");
    return base::Err(CurveJoinError<P>(ParameterGap{a.knot_vec().back(), b.knot_vec().front()}));
  }

  const P& end = a.control_point(a.control_points().size() - 1);
  const P& start = b.control_point(0);
  if (!near_point(end, start)) return base::Err(CurveJoinError<P>(PointGap<P>{end, start}));

  std::vector<P> points = std::move(a).control_points();
  points.insert(points.end(), b.control_points().begin(), b.control_points().end());
  return BsplineCurve<P>::new_unchecked(std::move(knots), std::move(points));
}

template <ControlPoint P>
void CurveCollector<P>::concat(const BsplineCurve<P>& curve) {
  if (!curve_) {
    curve_ = curve;
    return;
  }
  base::Result<BsplineCurve<P>, CurveJoinError<P>> joined = geometry::concat(*curve_, curve);
  if (!joined) base::panic(to_string(joined.error()));
  curve_ = std::move(joined).value();
}

template <ControlPoint P>
BsplineCurve<P> CurveCollector<P>::unwrap() && {
  if (!curve_) base::panic("This curve collector is singleton.");
  return std::move(*curve_);
}

template <ControlPoint P>
std::vector<BsplineCurve<P>> unwrap_all(std::vector<CurveCollector<P>> collectors) {
  std::vector<BsplineCurve<P>> curves;
  curves.reserve(collectors.size());
  for (CurveCollector<P>& collector : collectors) curves.push_back(std::move(collector).unwrap());
  return curves;
}

template <ControlPoint P>
BsplineSurface<P> merge_duplicate_v_joints(BsplineSurface<P> surface) {
  const std::vector<double>& v = surface.v_knot_vec().as_slice();
  const std::vector<std::vector<P>>& rows = surface.control_points();
  const std::size_t q = surface.v_degree();
  const std::size_t n_v = surface.n_v();

  // Joint indices in increasing order, found on the unchanged surface.
  std::vector<bool> joint(n_v, false);
  for (std::size_t i = q + 1; i < n_v; ++i) {
    if (v[i - 1] == v[i]) continue;  // NaN counts as different
    std::size_t run = 0;
    for (std::size_t j = i; j < v.size() && v[j] == v[i]; ++j) ++run;
    if (run <= q) continue;
    bool doubled = true;
    for (const std::vector<P>& row : rows)
      doubled = doubled && near_point(base::checked_at(row, i - 1), base::checked_at(row, i));
    joint[i] = doubled;
  }

  std::vector<double> knots;
  for (std::size_t k = 0; k < v.size(); ++k)
    if (k >= n_v || !joint[k]) knots.push_back(v[k]);
  std::vector<std::vector<P>> merged;
  merged.reserve(rows.size());
  for (const std::vector<P>& row : rows) {
    std::vector<P>& out = merged.emplace_back();
    for (std::size_t j = 0; j < row.size(); ++j)
      if (j >= n_v || !joint[j]) out.push_back(row[j]);
  }
  return BsplineSurface<P>(surface.u_knot_vec(), KnotVec::from_vec(std::move(knots)),
                           std::move(merged));
}

#define VANTOREL_CURVE_JOIN(P)                                                                 \
  template std::string to_string<P>(const CurveJoinError<P>&);                                 \
  template base::Result<BsplineCurve<P>, CurveJoinError<P>> concat<P>(const BsplineCurve<P>&,  \
                                                                      const BsplineCurve<P>&); \
  template class CurveCollector<P>;                                                            \
  template std::vector<BsplineCurve<P>> unwrap_all<P>(std::vector<CurveCollector<P>>);         \
  template BsplineSurface<P> merge_duplicate_v_joints<P>(BsplineSurface<P>);
VANTOREL_CURVE_JOIN(Point2)
VANTOREL_CURVE_JOIN(Point3)
VANTOREL_CURVE_JOIN(Vector2)
VANTOREL_CURVE_JOIN(Vector3)
VANTOREL_CURVE_JOIN(Vector4)
#undef VANTOREL_CURVE_JOIN

}  // namespace vantorel::kernel::geometry
