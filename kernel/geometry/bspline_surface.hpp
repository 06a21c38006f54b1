#pragma once
// Tensor-product B-spline surfaces over any control-point type (Point2,
// Point3, Vector2, Vector3, Vector4; instantiated for these in the .cpp).
//
// knot_vecs = (u knots, v knots); control_points is a list of rows: row i
// holds P(i, 0) … P(i, n_v − 1), so the row index follows u and the position
// within a row follows v. n_u = rows, n_v = row length, u degree
// p = u knots − n_u − 1, v degree q = v knots − n_v − 1 (derived, never
// stored). try_new establishes: at least one row and a non-empty first row,
// both knot vectors longer than their point counts, both knot ranges above
// 1e-6, all rows of equal length.
//
// Evaluation: ∂^(m+n)/∂u^m ∂v^n at (u, v) is Σ_i Σ_j N_i^(m)(u)·M_j^(n)(v)·P(i, j)
// over the non-zero basis window only. A direction whose first and last
// knots are exactly equal is constant: derivatives of order ≥ 1 in it are
// zero and order 0 uses only the first row (u constant) or first column
// (v constant); both constant give P(0, 0). No clamping of (u, v).
#include <cstddef>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "kernel/geometry/bspline_curve.hpp"
#include "kernel/geometry/control_point.hpp"
#include "kernel/geometry/geometry_error.hpp"
#include "kernel/geometry/knot_vec.hpp"

namespace vantorel::kernel::geometry {

// ((u_min, u_max), (v_min, v_max)).
using SurfaceParameterRange = std::pair<std::pair<double, double>, std::pair<double, double>>;

// S(u, v) and its first partial derivatives (coordinates of the control
// point type: homogeneous for a rational surface's grid).
template <class V>
struct SurfaceFirstDerivatives {
  V point, uder, vder;
};

// S(u, v) and its first and second partial derivatives, Euclidean.
struct SurfaceSecondDerivatives {
  Point3 point;
  Vector3 uder, vder, uuder, uvder, vvder;
};

template <ControlPoint P>
class BsplineSurface {
 public:
  using ControlPointType = P;
  using Vector = ControlVector<P>;

  // BsplineSurface::new: try_new's checks; a failure stops with its text.
  BsplineSurface(KnotVec u_knots, KnotVec v_knots, std::vector<std::vector<P>> control_points);
  // Checks in order: EmptyControlPoints (no rows or empty first row);
  // TooShortKnotVector (u knots, n_u); TooShortKnotVector (v knots, n_v);
  // ZeroRange (either direction); IrregularControlPoints.
  static GeometryResult<BsplineSurface> try_new(KnotVec u_knots, KnotVec v_knots,
                                                std::vector<std::vector<P>> control_points);
  static BsplineSurface new_unchecked(KnotVec u_knots, KnotVec v_knots,
                                      std::vector<std::vector<P>> control_points);

  // On a temporary surface these give values (no reference into it).
  const std::pair<KnotVec, KnotVec>& knot_vecs() const& { return knot_vecs_; }
  std::pair<KnotVec, KnotVec> knot_vecs() && { return std::move(knot_vecs_); }
  const KnotVec& u_knot_vec() const& { return knot_vecs_.first; }
  KnotVec u_knot_vec() && { return std::move(knot_vecs_.first); }
  const KnotVec& v_knot_vec() const& { return knot_vecs_.second; }
  KnotVec v_knot_vec() && { return std::move(knot_vecs_.second); }
  const std::vector<std::vector<P>>& control_points() const& { return control_points_; }
  std::vector<std::vector<P>> control_points() && { return std::move(control_points_); }
  // P(i, j); indices outside the grid stop the operation.
  const P& control_point(std::size_t i, std::size_t j) const;
  P& control_point_mut(std::size_t i, std::size_t j);
  std::size_t n_u() const { return control_points_.size(); }
  std::size_t n_v() const { return control_points_.empty() ? 0 : control_points_[0].size(); }
  std::size_t u_degree() const;
  std::size_t v_degree() const;
  // u from the u knot at index p to the one at index n_u, v likewise: the
  // first and last knots when clamped, the inner interval otherwise.
  SurfaceParameterRange parameter_range() const;

  // The (m, n)-th partial derivative at (u, v) as coordinates; (0, 0) is the
  // point. A knot vector too short for its degree gives its GeometryError.
  GeometryResult<Vector> try_evaluate_derivative(std::size_t m, std::size_t n, double u,
                                                 double v) const;
  // As above; a failure stops the operation with the error's text.
  Vector evaluate_derivative(std::size_t m, std::size_t n, double u, double v) const;
  // The point at (u, v).
  P evaluate(double u, double v) const;
  // Every partial derivative (m, n) with m + n ≤ order at (u, v) from one
  // span search and one basis table per direction, written to
  // out[m·(order + 1) + n]; out must hold (order + 1)² entries (checked),
  // the others are left alone. Each entry equals try_evaluate_derivative
  // (m, n, u, v) exactly; the errors are the same; order ≤ 31.
  GeometryResult<void> try_evaluate_derivatives(std::size_t order, double u, double v,
                                                std::span<Vector> out) const;
  // The point and the first partial derivative along u (along = 0) or v
  // (along = 1): entries (0, 0) and (1, 0) or (0, 1) of the order-1 table
  // bit for bit, with its errors, for callers that need one direction only.
  // An `along` other than 0 or 1 stops the operation.
  GeometryResult<void> try_evaluate_point_and_first(std::size_t along, double u, double v,
                                                    Vector& point, Vector& derivative) const;
  // The point and both first partial derivatives (stops as
  // evaluate_derivative does).
  SurfaceFirstDerivatives<Vector> first_derivatives(double u, double v) const;

  // Point and derivatives up to order two (Point3 surfaces).
  SurfaceSecondDerivatives second_derivatives(double u, double v) const
    requires std::is_same_v<P, Point3>;
  // Foot point of the perpendicular from `point`: Newton iteration from
  // `start` (and a zero third unknown t) on S(u, v) + t·(S_u × S_v) = point;
  // at most trials + 1 steps; converged when u, v and t each move by at most
  // 1e-6; an exactly singular Jacobian or an exhausted budget gives nothing.
  // The result is not clamped to the parameter range.
  std::optional<Point2> search_nearest_parameter(const Point3& point, const Point2& start,
                                                 std::size_t trials) const
    requires std::is_same_v<P, Point3>;

  // Exchanges the two knot vectors and transposes the grid in place (row i
  // of the result holds the former column i).
  void swap_axes();

  friend bool operator==(const BsplineSurface& a, const BsplineSurface& b) {
    return a.knot_vecs_ == b.knot_vecs_ && a.control_points_ == b.control_points_;
  }

 private:
  BsplineSurface() = default;

  std::pair<KnotVec, KnotVec> knot_vecs_;
  std::vector<std::vector<P>> control_points_;
};

extern template class BsplineSurface<Point2>;
extern template class BsplineSurface<Point3>;
extern template class BsplineSurface<Vector2>;
extern template class BsplineSurface<Vector3>;
extern template class BsplineSurface<Vector4>;

}  // namespace vantorel::kernel::geometry
