#pragma once
// Rational B-spline curves: a BsplineCurve over homogeneous control points,
// Vector4 (x·w, y·w, z·w, w) in space or Vector3 (u·w, v·w, w) in a
// parameter plane. The rational point is the homogeneous point divided by
// its weight; knot insertion and splitting act on the homogeneous points, so
// weights travel with the same arithmetic.
#include <cstddef>
#include <utility>
#include <vector>

#include "kernel/geometry/bspline_curve.hpp"
#include "kernel/geometry/control_point.hpp"

namespace vantorel::kernel::geometry {

template <HomogeneousVector V>
class NurbsCurve {
 public:
  using Point = EuclideanPoint<V>;    // Point3 for Vector4, Point2 for Vector3
  using Vector = EuclideanVector<V>;  // Vector3 for Vector4, Vector2 for Vector3

  explicit NurbsCurve(BsplineCurve<V> curve) : curve_(std::move(curve)) {}
  // BsplineCurve::new on the homogeneous points (stops on failure).
  NurbsCurve(KnotVec knot_vec, std::vector<V> control_points)
      : curve_(std::move(knot_vec), std::move(control_points)) {}
  static GeometryResult<NurbsCurve> try_new(KnotVec knot_vec, std::vector<V> control_points);
  static NurbsCurve new_unchecked(KnotVec knot_vec, std::vector<V> control_points) {
    return NurbsCurve(BsplineCurve<V>::new_unchecked(std::move(knot_vec), std::move(control_points)));
  }

  // The homogeneous curve.
  const BsplineCurve<V>& non_rationalized() const& { return curve_; }
  BsplineCurve<V> non_rationalized() && { return std::move(curve_); }
  BsplineCurve<V>& non_rationalized_mut() { return curve_; }
  BsplineCurve<V> into_non_rationalized() && { return std::move(curve_); }

  // Values on a temporary, as for BsplineCurve.
  const KnotVec& knot_vec() const& { return curve_.knot_vec(); }
  KnotVec knot_vec() && { return std::move(curve_).knot_vec(); }
  const std::vector<V>& control_points() const& { return curve_.control_points(); }
  std::vector<V> control_points() && { return std::move(curve_).control_points(); }
  std::size_t degree() const { return curve_.degree(); }
  std::pair<double, double> parameter_range() const { return curve_.parameter_range(); }

  // The homogeneous point at t divided by its weight.
  Point evaluate(double t) const;
  // (p′·w − p·w′) / w² from the homogeneous point (p, w) and derivative.
  Vector derivative(double t) const;
  // The point and the derivative at t from one basis table.
  std::pair<Point, Vector> evaluate_with_derivative(double t) const;

  NurbsCurve& add_knot(double x) {
    curve_.add_knot(x);
    return *this;
  }
  NurbsCurve cut(double t) { return NurbsCurve(curve_.cut(t)); }

  friend bool operator==(const NurbsCurve& a, const NurbsCurve& b) { return a.curve_ == b.curve_; }

 private:
  BsplineCurve<V> curve_;
};

extern template class NurbsCurve<Vector3>;
extern template class NurbsCurve<Vector4>;

}  // namespace vantorel::kernel::geometry
