// Degree raising by Bézier pieces.
//
// Notation: p the degree before raising, d = p + 1 the order of a piece
// (knots − control points of a clamped Bézier piece), Q[l] the control
// points of one piece and Q[−1] the origin. A Bézier piece of degree p is
// raised by
//   Q'[l] = (l / d)·Q[l − 1] + (1 − l / d)·Q[l],   l = 0 … d,
// written as Q[l] − (l / d)·(Q[l] − Q[l − 1]) and evaluated from the back, so
// that Q[l − 1] still holds its old value when Q'[l] is formed; Q'[0] = Q[0]
// and Q'[d] = Q[d − 1]. Each end knot gains one copy. The curve is taken
// apart into such pieces at its interior distinct knot values (compared
// exactly), and the raised pieces are laid end to end again: each value
// then holds p + 2 knots and the points on both sides of it are kept, so a
// curve that jumps at a knot of full multiplicity is raised as it is.
#include "kernel/geometry/degree_elevation.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "base/checked.hpp"
#include "base/number_text.hpp"
#include "base/panic.hpp"

namespace vantorel::kernel::geometry {
namespace {

// Knots equal to x. Runs are counted by exact equality, as knot insertion
// and the cut see them: a knot 1e-7 beside an end value is a knot of its
// own, and counting it into the end run would leave the curve unclamped
// there (its end then no longer its end control point).
std::size_t count_equal(const KnotVec& knots, double x) {
  std::size_t count = 0;
  for (double k : knots)
    if (k == x) ++count;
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
    for (std::size_t s = count_equal(curve.knot_vec(), front); s <= p; ++s) curve.add_knot(front);
  const double back = curve.knot_vec().back();
  if (!std::isnan(back))
    for (std::size_t s = count_equal(curve.knot_vec(), back); s <= p; ++s) curve.add_knot(back);
}

template <ControlPoint P>
BsplineCurve<P>& raise_degree(BsplineCurve<P>& curve) {
  BsplineCurve<P> rest = curve;
  clamp_ends(rest);
  const std::size_t p = rest.degree();
  std::vector<double> values;
  for (double k : rest.knot_vec().as_slice())
    if (values.empty() || k != values.back()) values.push_back(k);
  // A single value (a single-point curve) or a knot that is not a number
  // leaves no spans to cut into; the copy is raised as one piece.
  const bool spans = values.size() >= 2 && std::all_of(values.begin(), values.end(),
                                                       [](double k) { return std::isfinite(k); });
  if (!spans) {
    curve = raise_piece(std::move(rest));
    return curve;
  }
  // Every interior value is brought to at least p equal knots, so that on
  // each span between two neighbouring values the curve's basis is the
  // Bernstein basis of p + 1 consecutive control points. Values are taken
  // exactly, however close: knots 1e-7 apart bound a span of their own, and
  // merging them would cut the curve at one of them and raise a piece that
  // is no Bézier piece.
  for (std::size_t v = 1; v + 1 < values.size(); ++v)
    for (std::size_t s = count_equal(rest.knot_vec(), values[v]); s < p; ++s) rest.add_knot(values[v]);

  // The span [values[v], values[v + 1]] belongs to the control points
  // j − p … j, where j is the last knot equal to values[v]. Neighbouring
  // spans share their common point where the value holds p knots and hold
  // two points where it holds more, which keeps a curve that jumps at a
  // full-multiplicity knot as it is; a longer run's inert points fall
  // between the spans. Each raised piece takes p + 2 knots of each of its
  // values and p + 2 points.
  const std::vector<double>& knots = rest.knot_vec().as_slice();
  const std::vector<P>& points = rest.control_points();
  std::vector<double> raised_knots;
  std::vector<P> raised_points;
  raised_knots.reserve(values.size() * (p + 2));
  raised_points.reserve((values.size() - 1) * (p + 2));
  raised_knots.insert(raised_knots.end(), p + 2, values.front());
  std::size_t j = 0;
  for (std::size_t v = 0; v + 1 < values.size(); ++v) {
    while (j + 1 < knots.size() && knots[j + 1] == values[v]) ++j;
    if (j < p || j >= points.size())
      base::panic("cannot raise the degree of a curve: its span from " +
                  base::plain_number(values[v]) + " has no Bézier piece");
    using Index = std::ptrdiff_t;
    std::vector<P> piece(points.begin() + static_cast<Index>(j - p),
                         points.begin() + static_cast<Index>(j + 1));
    KnotVec bezier = KnotVec::from_vec(std::vector<double>(p + 1, values[v]));
    for (std::size_t i = 0; i <= p; ++i) bezier.add_knot(values[v + 1]);
    BsplineCurve<P> raised = raise_piece(BsplineCurve<P>::new_unchecked(std::move(bezier), std::move(piece)));
    raised_points.insert(raised_points.end(), raised.control_points().begin(),
                         raised.control_points().end());
    raised_knots.insert(raised_knots.end(), p + 2, values[v + 1]);
    ++j;
  }
  curve = BsplineCurve<P>::new_unchecked(KnotVec::from_vec(std::move(raised_knots)),
                                         std::move(raised_points));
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
