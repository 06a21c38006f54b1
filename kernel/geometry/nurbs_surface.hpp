#pragma once
// Rational tensor-product surfaces: a BsplineSurface over homogeneous Vector4
// control points (x·w, y·w, z·w, w). The surface point is the homogeneous
// value divided by its weight; every grid operation (rows, columns, copies,
// axis swap) treats the Vector4 values as plain four-component points.
// Euclidean derivatives follow from the homogeneous ones by the quotient
// rule: with A the homogeneous value and W its weight,
//   S = A/W, S_u = (A_u − W_u·S)/W, S_uu = (A_uu − 2·W_u·S_u − W_uu·S)/W,
//   S_uv = (A_uv − W_u·S_v − W_v·S_u − W_uv·S)/W, and the v forms alike.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "kernel/geometry/bspline_surface.hpp"
#include "kernel/geometry/nurbs_curve.hpp"

namespace vantorel::kernel::geometry {

class NurbsSurface {
 public:
  explicit NurbsSurface(BsplineSurface<Vector4> surface) : surface_(std::move(surface)) {}
  // BsplineSurface::new on the homogeneous grid (stops on failure).
  NurbsSurface(KnotVec u_knots, KnotVec v_knots, std::vector<std::vector<Vector4>> control_points)
      : surface_(std::move(u_knots), std::move(v_knots), std::move(control_points)) {}
  static GeometryResult<NurbsSurface> try_new(KnotVec u_knots, KnotVec v_knots,
                                              std::vector<std::vector<Vector4>> control_points);

  // The homogeneous surface.
  const BsplineSurface<Vector4>& non_rationalized() const& { return surface_; }
  BsplineSurface<Vector4> non_rationalized() && { return std::move(surface_); }
  BsplineSurface<Vector4>& non_rationalized_mut() { return surface_; }
  BsplineSurface<Vector4> into_non_rationalized() && { return std::move(surface_); }

  // Values on a temporary, as for BsplineSurface.
  const std::pair<KnotVec, KnotVec>& knot_vecs() const& { return surface_.knot_vecs(); }
  std::pair<KnotVec, KnotVec> knot_vecs() && { return std::move(surface_).knot_vecs(); }
  const KnotVec& u_knot_vec() const& { return surface_.u_knot_vec(); }
  KnotVec u_knot_vec() && { return std::move(surface_).u_knot_vec(); }
  const KnotVec& v_knot_vec() const& { return surface_.v_knot_vec(); }
  KnotVec v_knot_vec() && { return std::move(surface_).v_knot_vec(); }
  const std::vector<std::vector<Vector4>>& control_points() const& {
    return surface_.control_points();
  }
  std::vector<std::vector<Vector4>> control_points() && {
    return std::move(surface_).control_points();
  }
  const Vector4& control_point(std::size_t i, std::size_t j) const {
    return surface_.control_point(i, j);
  }
  std::size_t n_u() const { return surface_.n_u(); }
  std::size_t n_v() const { return surface_.n_v(); }
  std::size_t u_degree() const { return surface_.u_degree(); }
  std::size_t v_degree() const { return surface_.v_degree(); }
  SurfaceParameterRange parameter_range() const { return surface_.parameter_range(); }

  // The homogeneous value (m = n = 0) or partial derivative of order (m, n)
  // at (u, v), not divided by the weight. A knot vector too short for its
  // degree stops the operation with the GeometryError text.
  Vector4 homogeneous_derivative(std::size_t m, std::size_t n, double u, double v) const {
    return surface_.evaluate_derivative(m, n, u, v);
  }
  // The surface point: the homogeneous value divided by its weight.
  Point3 evaluate(double u, double v) const;
  // The point and both first partial derivatives, Euclidean (quotient
  // rule), from one basis table per direction.
  SurfaceFirstDerivatives<Vector3> first_derivatives(double u, double v) const;
  // Point and Euclidean derivatives up to order two (quotient rule), from
  // one basis table per direction.
  SurfaceSecondDerivatives second_derivatives(double u, double v) const;

  // The node (u_i, v_j) of the 51 × 51 grid over the box
  // [u_min, u_max] × [v_min, v_max] whose point is nearest to `point`
  // (u_i = (i/50)·u_max + (1 − i/50)·u_min); u outer, v inner, a later node
  // wins only when strictly nearer. Never empty: with no finite sample the
  // answer is (0, 0).
  Point2 nearest_parameter_presearch(const Point3& point, double u_min, double u_max,
                                     double v_min, double v_max) const;
  // Foot point of the perpendicular from `point`: Newton iteration from
  // `start` (and a zero third unknown t) on S(u, v) + t·(S_u × S_v) = point;
  // at most trials + 1 steps; converged when u, v and t each move by at most
  // 1e-6; an exactly singular Jacobian or an exhausted budget gives nothing.
  // The result is not clamped to the parameter range.
  std::optional<Point2> search_nearest_parameter(const Point3& point, const Point2& start,
                                                 std::size_t trials) const;

  // The curve of row i: the v knots and row i (i < n_u, checked).
  NurbsCurve<Vector4> row_curve(std::size_t i) const;
  // The curve of column j: the u knots and P(0, j) … P(n_u − 1, j) (checked).
  NurbsCurve<Vector4> column_curve(std::size_t j) const;

  void swap_axes() { surface_.swap_axes(); }

  friend bool operator==(const NurbsSurface& a, const NurbsSurface& b) {
    return a.surface_ == b.surface_;
  }

 private:
  BsplineSurface<Vector4> surface_;
};

// Drops every sampled grid the nearest-point presearch keeps for reuse:
// the process-wide store at once, each thread's recent ones at its next
// search. Meant for the moment no model is open any more; the grids are
// keyed by geometry, and a long session leaves the store full.
void release_presearch_grids();

// While one lives, the nearest-point presearch on this thread takes
// `first` and `second` as unchanged: the grid it remembers for each is
// checked against the surface's whole geometry on its first search only,
// not on every one (on a face with 10,000 control points that check cost
// more than the search). For a caller that searches many points on
// surfaces it holds unchanged for the whole scope (a face being meshed, the
// two surfaces of an intersection edge being sampled); the surfaces must
// outlive it. Null trusts nothing. Nested ones trust the innermost pair;
// the outer one's trust is back when it ends.
class PresearchTrust {
 public:
  explicit PresearchTrust(const NurbsSurface* first, const NurbsSurface* second = nullptr);
  ~PresearchTrust();
  PresearchTrust(const PresearchTrust&) = delete;
  PresearchTrust& operator=(const PresearchTrust&) = delete;

 private:
  std::array<const NurbsSurface*, 2> outer_surfaces_;
  std::uint64_t outer_scope_;
};

}  // namespace vantorel::kernel::geometry
