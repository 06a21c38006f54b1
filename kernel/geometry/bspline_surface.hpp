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

namespace bspline_surface_detail {

// One term of every sum at window point (I, J).
template <std::size_t I, std::size_t J, class V, std::size_t... E>
inline void add_window_terms(V* s, const V& point, const double* const* a, const double* const* b,
                             std::index_sequence<E...>) {
  ((s[E] += point * (a[E][I] * b[E][J])), ...);
}

// Every term of the R × C window (K = I·C + J), rows outer, columns inner.
template <std::size_t C, std::size_t N, ControlPoint P, std::size_t... K>
inline void add_window(ControlVector<P>* s, const P* const* rows, const double* const* a,
                       const double* const* b, std::index_sequence<K...>) {
  (add_window_terms<K / C, K % C>(s, coordinates(rows[K / C][K % C]), a, b,
                                  std::make_index_sequence<N>{}),
   ...);
}

// The sums of the window of R × C control points from row u_start, column
// v_start of `grid`: sums[e] = Σ_r Σ_c coordinates(P(r, c))·(a[e][r]·b[e][c]),
// each from a zero sum, rows outer, columns inner, the product of the two
// basis values formed first: the loops over a whole window term for term,
// unrolled with the sizes fixed. False (nothing written) when a row of the
// window is too short for it: the loops then take fewer terms. The caller
// has checked that the R rows exist. Flattened: the unrolled terms are many
// small vector operations, which the inliner's size limits would otherwise
// leave as calls.
template <std::size_t R, std::size_t C, std::size_t N, ControlPoint P>
[[gnu::flatten]] bool fixed_window_sums(const std::vector<std::vector<P>>& grid,
                                        std::size_t u_start, std::size_t v_start,
                                        const double* const (&a)[N],
                                        const double* const (&b)[N], ControlVector<P> (&sums)[N]) {
  const std::vector<P>* window = grid.data() + u_start;
  const P* rows[R];
  bool whole = true;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((whole = whole && window[I].size() >= v_start && window[I].size() - v_start >= C), ...);
    ((rows[I] = window[I].data() + v_start), ...);
  }(std::make_index_sequence<R>{});
  if (!whole) return false;
  ControlVector<P> s[N] = {};
  add_window<C, N>(s, rows, a, b, std::make_index_sequence<R * C>{});
  for (std::size_t e = 0; e < N; ++e) sums[e] = s[e];
  return true;
}

// fixed_window_sums for the window of degrees (p, q), both 1 … 3, of
// u_width rows from u_start and v_width columns from v_start, when it lies
// whole inside the grid; false (nothing written) otherwise. The grid points
// take it. The surface's own point of degrees 1 and 2 takes
// fixed_window_sums directly, in one body with its written-out bases: the
// window alone, behind the point basis records and their calls, cost more
// than it saved there. The point with one derivative and the general tables
// saved nothing through it or cost more (the dispatch and the call outweigh
// the loop overhead at degrees (2, 1)); the written-out tables of degrees 1
// and 2 know their sizes and take fixed_window_sums directly, which pays, as
// do the surface grids, which fix their window sizes once per grid.
template <std::size_t N, ControlPoint P>
inline bool try_fixed_window_sums(const std::vector<std::vector<P>>& grid, std::size_t p,
                                  std::size_t q, std::size_t u_start, std::size_t u_width,
                                  std::size_t v_start, std::size_t v_width,
                                  const double* const (&a)[N], const double* const (&b)[N],
                                  ControlVector<P> (&sums)[N]) {
  if (p < 1 || p > 3 || q < 1 || q > 3 || u_width != p + 1 || v_width != q + 1 ||
      u_start > grid.size() || grid.size() - u_start < u_width)
    return false;
  const auto run = [&]<std::size_t R>() {
    if (q == 1) return fixed_window_sums<R, 2>(grid, u_start, v_start, a, b, sums);
    if (q == 2) return fixed_window_sums<R, 3>(grid, u_start, v_start, a, b, sums);
    return fixed_window_sums<R, 4>(grid, u_start, v_start, a, b, sums);
  };
  if (p == 1) return run.template operator()<2>();
  if (p == 2) return run.template operator()<3>();
  return run.template operator()<4>();
}

}  // namespace bspline_surface_detail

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
