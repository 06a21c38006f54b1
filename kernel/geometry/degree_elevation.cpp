// Degree raising by Bézier pieces.
//
// Notation: p the degree before raising, d = p + 1 the order of a piece
// (knots − control points of a clamped Bézier piece), Q[l] the control
// points of one piece and Q[−1] the origin. A Bézier piece of degree p is
// raised by
//   Q'[l] = (l / d)·Q[l − 1] + (1 − l / d)·Q[l],   l = 0 … d,
// written as Q[l] − (l / d)·(Q[l] − Q[l − 1]) and evaluated from the back, so
// that Q[l − 1] still holds its old value when Q'[l] is formed; Q'[0] = Q[0]
// and Q'[d] = Q[d − 1]. Each end knot gains one copy. The curve is cut into
// such pieces at its interior distinct knot values, from the back, and the
// raised pieces are joined again; the joins cannot fail since neighbouring
// pieces share their end points.
#include "kernel/geometry/degree_elevation.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "base/checked.hpp"
#include "kernel/geometry/curve_join.hpp"

namespace vantorel::kernel::geometry {
namespace {

// Knots anywhere in the vector within 1e-6 of x.
std::size_t count_near(const KnotVec& knots, double x) {
  std::size_t count = 0;
  for (double k : knots)
    if (std::abs(k - x) <= kKnotTolerance) ++count;
  return count;
}

// An end run of more than p + 1 equal knots gives its outermost control
// points basis functions without support: they take no part in the shape.
// The Bézier raise needs exactly p + 1 of each end knot (else it blends
// those inert points in and moves the curve), so they are dropped first.
template <ControlPoint P>
BsplineCurve<P> without_inert_ends(BsplineCurve<P> piece) {
  const std::size_t p = piece.degree();
  const std::vector<double>& k = piece.knot_vec().as_slice();
  if (k.front() == k.back()) return piece;  // a single-point piece stays as it is
  std::size_t front_run = 1;
  while (front_run < k.size() && k[front_run] == k.front()) ++front_run;
  std::size_t back_run = 1;
  while (back_run < k.size() && k[k.size() - 1 - back_run] == k.back()) ++back_run;
  const std::size_t drop_front = front_run > p + 1 ? front_run - (p + 1) : 0;
  const std::size_t drop_back = back_run > p + 1 ? back_run - (p + 1) : 0;
  const std::size_t n = piece.control_points().size();
  if ((drop_front == 0 && drop_back == 0) || drop_front + drop_back >= n) return piece;
  using Index = std::ptrdiff_t;
  const std::vector<P>& points = piece.control_points();
  return BsplineCurve<P>::new_unchecked(
      piece.knot_vec().sub_vec(drop_front, k.size() - drop_back),
      std::vector<P>(points.begin() + static_cast<Index>(drop_front),
                     points.end() - static_cast<Index>(drop_back)));
}

// Raises one clamped Bézier piece by one degree.
template <ControlPoint P>
BsplineCurve<P> raise_piece(BsplineCurve<P> piece) {
  piece = without_inert_ends(std::move(piece));
  const std::size_t d = piece.knot_vec().len() - piece.control_points().size();
  KnotVec knots = std::move(piece).knot_vec();
  std::vector<P> points = std::move(piece).control_points();
  knots.add_knot(knots.front());
  knots.add_knot(knots.back());
  points.push_back(zero_point<P>());
  const double order = static_cast<double>(d);
  for (std::size_t l = d + 1; l-- > 0;) {
    const P previous = l == 0 ? zero_point<P>() : base::checked_at(points, l - 1);
    P& point = base::checked_at(points, l);
    const ControlVector<P> q = coordinates(point);
    point = from_coordinates<P>(q - (q - coordinates(previous)) * (static_cast<double>(l) / order));
  }
  return BsplineCurve<P>::new_unchecked(std::move(knots), std::move(points));
}

}  // namespace

template <ControlPoint P>
void clamp_ends(BsplineCurve<P>& curve) {
  const std::size_t p = curve.degree();
  // A NaN end knot cannot be repeated (no knot is near it, and inserting it
  // has no place in the order); such a curve is left unclamped.
  const double front = curve.knot_vec().front();
  if (!std::isnan(front))
    for (std::size_t s = count_near(curve.knot_vec(), front); s <= p; ++s) curve.add_knot(front);
  const double back = curve.knot_vec().back();
  if (!std::isnan(back))
    for (std::size_t s = count_near(curve.knot_vec(), back); s <= p; ++s) curve.add_knot(back);
}

template <ControlPoint P>
BsplineCurve<P>& raise_degree(BsplineCurve<P>& curve) {
  BsplineCurve<P> rest = curve;
  clamp_ends(rest);
  const std::vector<double> values = rest.knot_vec().to_values_and_multiplicities().first;

  // Cut from the back: each cut returns the piece behind the value.
  std::vector<BsplineCurve<P>> pieces;
  for (std::size_t i = values.size() - 1; i-- > 1;) pieces.push_back(rest.cut(values[i]));
  pieces.push_back(std::move(rest));
  std::reverse(pieces.begin(), pieces.end());

  CurveCollector<P> collector;
  for (BsplineCurve<P>& piece : pieces) collector.concat(raise_piece(std::move(piece)));
  curve = std::move(collector).unwrap();
  return curve;
}

#define VANTOREL_DEGREE_ELEVATION(P)          \
  template void clamp_ends(BsplineCurve<P>&); \
  template BsplineCurve<P>& raise_degree(BsplineCurve<P>&);
VANTOREL_DEGREE_ELEVATION(Point2)
VANTOREL_DEGREE_ELEVATION(Point3)
VANTOREL_DEGREE_ELEVATION(Vector2)
VANTOREL_DEGREE_ELEVATION(Vector3)
VANTOREL_DEGREE_ELEVATION(Vector4)
#undef VANTOREL_DEGREE_ELEVATION

}  // namespace vantorel::kernel::geometry
