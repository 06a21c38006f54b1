// B-spline curve evaluation, knot insertion and splitting.
//
// Notation: p (or k in add_knot, following Boehm) the degree, n the number of
// control points, P[j] control point j, t[j] knot j. In add_knot, idx is the
// position the new knot x takes (behind every knot equal to it); the control
// points start … end − 1 are re-blended from the top down so that P[j − 1]
// still holds its old value when P[j] is formed. In cut, k0 is the index of
// the last knot ≤ the cut parameter once it has full multiplicity p + 1
// (counted by exact equality): the kept part ends and the returned part
// begins with those p + 1 knots.
#include "kernel/geometry/bspline_curve.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/checked.hpp"
#include "base/number_text.hpp"
#include "base/panic.hpp"

namespace vantorel::kernel::geometry {
namespace {

using Index = std::ptrdiff_t;

bool near(double a, double b) { return std::abs(a - b) <= kKnotTolerance; }
// The largest gap, relative to the parameter, that rounding alone makes
// between a parameter and the knot it was computed from.
constexpr double kRoundingGap = 1e-12;

}  // namespace

template <ControlPoint P>
GeometryResult<BsplineCurve<P>> BsplineCurve<P>::try_new(KnotVec knot_vec,
                                                         std::vector<P> control_points) {
  if (control_points.empty()) return base::Err(GeometryError::EmptyControlPoints());
  if (knot_vec.len() <= control_points.size())
    return base::Err(GeometryError::TooShortKnotVector(knot_vec.len(), control_points.size()));
  if (std::abs(knot_vec.range_length()) <= kKnotTolerance)
    return base::Err(GeometryError::ZeroRange());
  return new_unchecked(std::move(knot_vec), std::move(control_points));
}

template <ControlPoint P>
BsplineCurve<P>::BsplineCurve(KnotVec knot_vec, std::vector<P> control_points)
    : BsplineCurve(unwrap_or_panic(try_new(std::move(knot_vec), std::move(control_points)))) {}

template <ControlPoint P>
BsplineCurve<P> BsplineCurve<P>::new_unchecked(KnotVec knot_vec, std::vector<P> control_points) {
  BsplineCurve curve;
  curve.knot_vec_ = std::move(knot_vec);
  curve.control_points_ = std::move(control_points);
  return curve;
}

template <ControlPoint P>
const P& BsplineCurve<P>::control_point(std::size_t i) const {
  return base::checked_at(control_points_, i);
}

template <ControlPoint P>
P& BsplineCurve<P>::control_point_mut(std::size_t i) {
  return base::checked_at(control_points_, i);
}

template <ControlPoint P>
std::size_t BsplineCurve<P>::degree() const {
  if (knot_vec_.len() <= control_points_.size())
    panic_with(GeometryError::TooShortKnotVector(knot_vec_.len(), control_points_.size()));
  return knot_vec_.len() - control_points_.size() - 1;
}

template <ControlPoint P>
std::pair<double, double> BsplineCurve<P>::parameter_range() const {
  return {knot_vec_.front(), knot_vec_.back()};
}

template <ControlPoint P>
typename BsplineCurve<P>::Vector BsplineCurve<P>::weighted_sum(std::size_t order, double t) const {
  if (knot_vec_.front() == knot_vec_.back()) {
    if (order > 0 || control_points_.empty()) return Vector{};
    return coordinates(control_points_[0]);
  }
  const BasisFunctions basis = knot_vec_.basis_functions(degree(), order, t);
  return window_sum(basis.start, basis.values());
}

template <ControlPoint P>
typename BsplineCurve<P>::Vector BsplineCurve<P>::window_sum(std::size_t start,
                                                            std::span<const double> values) const {
  if (start > control_points_.size())
    base::panic("the basis window starts at " + std::to_string(start) + " beyond the curve's " +
                std::to_string(control_points_.size()) + " control points");
  const std::size_t terms = std::min(values.size(), control_points_.size() - start);
  Vector sum{};
  for (std::size_t i = 0; i < terms; ++i) sum += coordinates(control_points_[start + i]) * values[i];
  return sum;
}

template <ControlPoint P>
bool BsplineCurve<P>::basis_table(std::size_t n, double t, BasisDerivatives& table) const {
  if (knot_vec_.front() == knot_vec_.back()) return false;
  unwrap_or_panic(knot_vec_.try_basis_derivatives(degree(), n, t, table));
  if (table.start > control_points_.size())
    base::panic("the basis window starts at " + std::to_string(table.start) +
                " beyond the curve's " + std::to_string(control_points_.size()) +
                " control points");
  return true;
}

template <ControlPoint P>
core::CurveDerivatives<typename BsplineCurve<P>::Vector> BsplineCurve<P>::derivatives(
    std::size_t n, double t) const {
  core::CurveDerivatives<Vector> out(n);
  for_each_derivative(n, t, [&](std::size_t k, const Vector& value) { out[k] = value; });
  return out;
}

template <ControlPoint P>
P BsplineCurve<P>::evaluate(double t) const {
  const std::size_t p = knot_vec_.front() == knot_vec_.back() ? 0 : degree();
  if (knot_vec_.front() == knot_vec_.back() || p > PointBasis::kMaxDegree) {
    // The order-0 table, which knows the constant curve and every degree.
    Vector point{};
    for_each_derivative(0, t, [&](std::size_t, const Vector& value) { point = value; });
    return from_coordinates<P>(point);
  }
  // The order-0 window and the table's sum in the table's order: the point
  // is the table's bit for bit. Degrees 1 and 2 (lines, circles and the
  // conics of sections) take the written-out basis, the same values without
  // the record and the call, wherever it answers.
  if (p == 2) {
    double values[3];
    std::size_t start = 0;
    if (knot_vec_.try_low_point_basis<2>(t, values, start))
      return from_coordinates<P>(low_window_sum(start, values));
  } else if (p == 1) {
    double values[2];
    std::size_t start = 0;
    if (knot_vec_.try_low_point_basis<1>(t, values, start))
      return from_coordinates<P>(low_window_sum(start, values));
  }
  PointBasis basis;
  unwrap_or_panic(knot_vec_.try_point_basis(p, t, basis));
  return from_coordinates<P>(window_sum(basis.start, basis.values()));
}

template <ControlPoint P>
typename BsplineCurve<P>::Vector BsplineCurve<P>::derivative(double t) const {
  return weighted_sum(1, t);
}

template <ControlPoint P>
typename BsplineCurve<P>::Vector BsplineCurve<P>::derivative_of_order(std::size_t order,
                                                                      double t) const {
  return weighted_sum(order, t);
}

template <ControlPoint P>
BsplineCurve<P>& BsplineCurve<P>::add_knot(double x) {
  if (x < knot_vec_.front()) {
    knot_vec_.push_front(x);
    control_points_.insert(control_points_.begin(), zero_point<P>());
    return *this;
  }
  const std::size_t k = degree();
  const std::size_t n = control_points_.size();
  const std::size_t idx = knot_vec_.add_knot(x);
  const std::size_t start = idx >= k ? idx - k : 0;
  std::size_t end = 0;
  if (idx <= n) {
    const P copy = control_points_[idx - 1];
    control_points_.insert(control_points_.begin() + static_cast<Index>(idx - 1), copy);
    end = idx;
  } else {
    control_points_.push_back(zero_point<P>());
    end = n + 1;
  }
  const std::vector<double>& t = knot_vec_.as_slice();
  for (std::size_t j = end; j-- > start;) {
    const double span = t[j + k + 1] - t[j];
    // Only an empty span drops out: a span shorter than the knot tolerance
    // still blends (knots 1e-7 apart are distinct knots), else the shape
    // would change.
    const double a = span == 0.0 ? 0.0 : (x - t[j]) / span;
    const P previous = j == 0 ? zero_point<P>() : control_points_[j - 1];
    control_points_[j] = blend(control_points_[j], previous, a);
  }
  return *this;
}

template <ControlPoint P>
BsplineCurve<P> BsplineCurve<P>::cut(double t) {
  const std::size_t p = degree();
  const double first = knot_vec_.front();
  const double last = knot_vec_.back();

  if (near(t, first)) {
    const P point = evaluate(first);
    BsplineCurve whole = *this;
    knot_vec_ = KnotVec::from_vec({first, first});
    control_points_ = {point};
    return whole;
  }
  if (near(t, last)) {
    return new_unchecked(KnotVec::from_vec({last, last}), {evaluate(last)});
  }
  // Every insertion beyond the back would append a zero point and leave the
  // returned part without control points; callers cut inside the range.
  if (t > last) {
    base::panic("cannot cut a curve at " + base::plain_number(t) + " beyond its last knot " +
                base::plain_number(last));
  }

  // A knot run a rounding error above t is t's own run: cutting those few
  // ulps before it would leave the part after starting with two runs, more
  // than p + 1 knots, whose first basis functions span nothing (no tangent
  // at its start). A knot further above, even within the tolerance, stays
  // where it is and the cut is made at t.
  std::optional<std::size_t> f = knot_vec_.floor(t);
  const std::size_t above = f ? *f + 1 : 0;
  if (above < knot_vec_.as_slice().size() &&
      knot_vec_[above] - t <= kRoundingGap * std::max(1.0, std::abs(t)) &&
      (!f || !near(t, knot_vec_[*f]))) {
    t = knot_vec_[above];
    f = knot_vec_.floor(t);
  }
  if (!f) {
    BsplineCurve whole = *this;
    *this = BsplineCurve(KnotVec::from_vec({t, first}), {zero_point<P>()});
    return whole;
  }
  const double floor_knot = knot_vec_[*f];
  std::size_t insertions = p + 1;
  if (near(t, floor_knot)) {
    t = floor_knot;
    // The run is counted by exact equality, as insertion and the split below
    // see it: knots merely near t (1e-7 apart, say) do not clamp the curve
    // at t, and counting them would leave the run too short to split.
    const std::size_t s = knot_vec_.multiplicity(*f);
    insertions = s > p ? 0 : p - s + 1;
  }
  for (std::size_t i = 0; i < insertions; ++i) add_knot(t);

  const std::size_t k0 = *knot_vec_.floor(t);
  // Now t ends a run of at least p + 1 equal knots, not the first one, and
  // lies before the last knot, so both parts keep at least one point.
  if (k0 < p + 1 || k0 - p >= control_points_.size())
    base::panic("cannot cut a curve at " + base::plain_number(t) +
                ": the knot run there does not clamp the curve");
  const std::vector<double>& knots = knot_vec_.as_slice();
  BsplineCurve after = new_unchecked(
      KnotVec::from_vec(std::vector<double>(knots.begin() + static_cast<Index>(k0 - p), knots.end())),
      std::vector<P>(control_points_.begin() + static_cast<Index>(k0 - p), control_points_.end()));
  knot_vec_.truncate(k0 + 1);
  control_points_.resize(k0 - p);
  return after;
}

template class BsplineCurve<Point2>;
template class BsplineCurve<Point3>;
template class BsplineCurve<Vector2>;
template class BsplineCurve<Vector3>;
template class BsplineCurve<Vector4>;

}  // namespace vantorel::kernel::geometry
