#pragma once
// B-spline curves over any control-point type (Point2, Point3, Vector2,
// Vector3, Vector4; instantiated for exactly these in the .cpp).
//
// A curve is a KnotVec and its control points; degree = knots − points − 1
// is derived, never stored. The constructor guarantees at least one control
// point, more knots than points, and a knot range above 1e-6. Evaluation
// never clamps t: outside the range the first or last piece is extended, and
// it touches only the degree + 1 control points of the basis window.
// Rational curves (NurbsCurve) run every algorithm here on their homogeneous
// points.
#include <algorithm>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "kernel/core/derivatives.hpp"
#include "kernel/geometry/control_point.hpp"
#include "kernel/geometry/geometry_error.hpp"
#include "kernel/geometry/knot_vec.hpp"

namespace vantorel::kernel::geometry {

template <ControlPoint P>
class BsplineCurve {
 public:
  using ControlPointType = P;
  using Vector = ControlVector<P>;

  // BsplineCurve::new: checks in this order — no control points →
  // EmptyControlPoints; knots ≤ points → TooShortKnotVector (knots, points);
  // |back − front| ≤ 1e-6 → ZeroRange. A failure stops with the error's text.
  BsplineCurve(KnotVec knot_vec, std::vector<P> control_points);
  // The same checks, as a value.
  static GeometryResult<BsplineCurve> try_new(KnotVec knot_vec, std::vector<P> control_points);
  // No checks: for algorithms whose result satisfies the invariants by
  // construction (row curves, cut parts, degenerate one-point curves).
  static BsplineCurve new_unchecked(KnotVec knot_vec, std::vector<P> control_points);

  // On a temporary curve these give values, so that loops over
  // `make_curve().control_points()` never read a destroyed curve.
  const KnotVec& knot_vec() const& { return knot_vec_; }
  KnotVec knot_vec() && { return std::move(knot_vec_); }
  const std::vector<P>& control_points() const& { return control_points_; }
  std::vector<P> control_points() && { return std::move(control_points_); }
  // Control point i; an index outside the curve stops the operation.
  const P& control_point(std::size_t i) const;
  P& control_point_mut(std::size_t i);
  // Knots − control points − 1; a curve built without checks that has no
  // more knots than points stops with the TooShortKnotVector text.
  std::size_t degree() const;
  // (first knot, last knot).
  std::pair<double, double> parameter_range() const;

  // The point at t. First and last knot exactly equal: the first control
  // point (zero when there is none), no basis evaluation.
  P evaluate(double t) const;
  // The first derivative at t (zero on such a degenerate knot range).
  Vector derivative(double t) const;
  // The k-th derivative at t (order 0 gives the point's coordinates).
  Vector derivative_of_order(std::size_t order, double t) const;
  // Entries 0 … n (n ≤ 31) at t from one span search and one basis table;
  // entry k equals derivative_of_order(k, t) exactly.
  core::CurveDerivatives<Vector> derivatives(std::size_t n, double t) const;
  // The same entries handed to sink(k, value) for k = 0 … n, without the
  // 32-entry record (the two-entry point-and-tangent paths use it).
  template <class Sink>
  void for_each_derivative(std::size_t n, double t, Sink&& sink) const;

  // Boehm's insertion of one knot x: one knot and one control point more;
  // the shape is unchanged when x lies inside the knot range. x below the
  // first knot prepends x and a zero control point and blends nothing.
  BsplineCurve& add_knot(double x);
  // Splits at t: this curve keeps the part before t, the part after t is
  // returned; both are clamped at t. Near an end (1e-6) one side is a
  // degree-0 one-point curve. t beyond the last knot by more than 1e-6 is
  // refused (stop), since the returned part would have no control points.
  BsplineCurve cut(double t);

  friend bool operator==(const BsplineCurve& a, const BsplineCurve& b) {
    return a.knot_vec_ == b.knot_vec_ && a.control_points_ == b.control_points_;
  }

 private:
  BsplineCurve() = default;
  Vector weighted_sum(std::size_t order, double t) const;
  // The control points from `start` on weighted by `values`, in order; a
  // window starting beyond the control points stops the operation.
  Vector window_sum(std::size_t start, std::span<const double> values) const;
  // window_sum of a whole window of N: the same terms in the same order
  // from zero, over a width the compiler knows.
  template <std::size_t N>
  Vector low_window_sum(std::size_t start, const double (&values)[N]) const {
    if (start > control_points_.size() || control_points_.size() - start < N) return window_sum(start, values);
    const P* window = control_points_.data() + start;
    Vector sum{};
    for (std::size_t i = 0; i < N; ++i) sum += coordinates(window[i]) * values[i];
    return sum;
  }
  // sink(0, ·) and sink(1, ·) of the window from `start` weighted by
  // `values` and `firsts`: window_sum's two sums, each over the same terms
  // in the same order from zero, read in one pass over the control points.
  template <std::size_t N, class Sink>
  void low_point_and_first(std::size_t start, const double (&values)[N], const double (&firsts)[N],
                           Sink& sink) const {
    if (start > control_points_.size() || control_points_.size() - start < N) {
      // A short window (or one past the points, which window_sum stops).
      sink(0, window_sum(start, values));
      sink(1, window_sum(start, firsts));
      return;
    }
    const P* window = control_points_.data() + start;
    Vector point{}, first{};
    for (std::size_t i = 0; i < N; ++i) {
      const Vector c = coordinates(window[i]);
      point += c * values[i];
      first += c * firsts[i];
    }
    sink(0, point);
    sink(1, first);
  }
  // Fills `table` for orders 0 … n; false when the knot range is a single
  // value (the constant curve, which needs no basis).
  bool basis_table(std::size_t n, double t, BasisDerivatives& table) const;

  KnotVec knot_vec_;
  std::vector<P> control_points_;
};

template <ControlPoint P>
template <class Sink>
void BsplineCurve<P>::for_each_derivative(std::size_t n, double t, Sink&& sink) const {
  // A point and its tangent on degrees 1 and 2 (lines, circles and conics:
  // the profile curves of most extrusions, asked at every Newton step of a
  // crossing search) take the written-out rows 0 and 1, which are the
  // table's bit for bit, and the table's two sums, each in its order, in
  // one pass over the window, without the record. Everywhere
  // try_low_first_basis does not answer, the table does.
  if (n == 1 && knot_vec_.front() != knot_vec_.back()) {
    const auto low = [&]<std::size_t D>() {
      double values[D + 1], firsts[D + 1];
      std::size_t start = 0;
      if (!knot_vec_.template try_low_first_basis<D>(t, values, firsts, start)) return false;
      low_point_and_first(start, values, firsts, sink);
      return true;
    };
    const std::size_t p = degree();
    if ((p == 2 && low.template operator()<2>()) || (p == 1 && low.template operator()<1>())) return;
  }
  BasisDerivatives table;
  if (!basis_table(n, t, table)) {
    for (std::size_t k = 0; k <= n; ++k)
      sink(k, k > 0 || control_points_.empty() ? Vector{} : coordinates(control_points_[0]));
    return;
  }
  const std::size_t terms = std::min(table.size(), control_points_.size() - table.start);
  for (std::size_t k = 0; k <= n; ++k) {
    // Above the degree the single-order evaluation has an empty window.
    if (k > table.degree()) {
      sink(k, Vector{});
      continue;
    }
    const std::span<const double> values = table.values(k);
    Vector sum{};
    for (std::size_t i = 0; i < terms; ++i)
      sum += coordinates(control_points_[table.start + i]) * values[i];
    sink(k, sum);
  }
}

extern template class BsplineCurve<Point2>;
extern template class BsplineCurve<Point3>;
extern template class BsplineCurve<Vector2>;
extern template class BsplineCurve<Vector3>;
extern template class BsplineCurve<Vector4>;

}  // namespace vantorel::kernel::geometry
