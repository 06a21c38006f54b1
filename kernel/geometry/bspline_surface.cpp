// Tensor-product B-spline surfaces.
//
// Notation: n_u rows and n_v points per row, p and q the u and v degrees,
// N_i^(m)(u) the m-th derivatives of the u basis window (first index
// Nu.start), M_j^(n)(v) those of the v window. A direction whose first and
// last knots are exactly equal is constant; evaluation then needs neither its
// degree nor its basis.
#include "kernel/geometry/bspline_surface.hpp"
#include "kernel/geometry/bspline_surface_grid.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "base/checked.hpp"
#include "base/panic.hpp"
#include "kernel/geometry/surface_search_impl.hpp"

namespace vantorel::kernel::geometry {
namespace {

// The degree len − count − 1 of one direction, or the TooShortKnotVector
// error when the knot vector has no more knots than that direction has
// control points (possible only for surfaces built without checks).
// The error is built out of line: with it inline the compiler kept the
// whole check a call, paid twice by every derivative table.
[[gnu::noinline, gnu::cold]] GeometryResult<std::size_t> too_short_direction(const KnotVec& knots,
                                                                             std::size_t count) {
  return base::Err(GeometryError::TooShortKnotVector(knots.len(), count));
}

inline GeometryResult<std::size_t> direction_degree(const KnotVec& knots, std::size_t count) {
  if (knots.len() <= count) [[unlikely]] return too_short_direction(knots, count);
  return knots.len() - count - 1;
}

bool constant_direction(const KnotVec& knots) { return knots.front() == knots.back(); }

// Derivative tables up to order 4 (15 entries) keep their bookkeeping on the
// stack.
constexpr std::size_t kMaxTableTerms = 25;

// One entry of a derivative table: its sum over the window takes the
// control points times u_values[i]·v_values[j].
template <class Vector>
struct Term {
  const double* u_values;
  const double* v_values;
  Vector* sum;
};

// The part of the grid a basis window covers: rows first_row … first_row +
// rows − 1, and in each row up to `columns` points from first_column on.
template <ControlPoint P>
struct WindowSum {
  const std::vector<std::vector<P>>& grid;
  std::size_t first_row, rows, first_column, columns;

  std::size_t width(const std::vector<P>& row) const {
    return std::min(columns, row.size() - std::min(first_column, row.size()));
  }
};

// The sums of N table entries kept in locals through one pass over the
// window: every sum takes its terms in the same order (rows outer, columns
// inner, the product of the two basis values formed first) as the sum in
// place, so the entries are the same bit for bit.
template <std::size_t N, ControlPoint P>
void local_sums(const WindowSum<P>& window, const Term<ControlVector<P>>* terms) {
  using Vector = ControlVector<P>;
  [&]<std::size_t... E>(std::index_sequence<E...>) {
    Vector sums[N] = {};
    for (std::size_t i = 0; i < window.rows; ++i) {
      const std::vector<P>& row = window.grid[window.first_row + i];
      const P* points = row.data() + window.first_column;
      const double a[N] = {terms[E].u_values[i]...};
      for (std::size_t j = 0, width = window.width(row); j < width; ++j) {
        const Vector point = coordinates(points[j]);
        ((sums[E] += point * (a[E] * terms[E].v_values[j])), ...);
      }
    }
    ((*terms[E].sum = sums[E]), ...);
  }(std::make_index_sequence<N>{});
}

// Order 3 has ten entries.
constexpr std::size_t kLocalSums = 10;

template <ControlPoint P>
void dispatch_local_sums(const WindowSum<P>& window, const Term<ControlVector<P>>* terms,
                         std::size_t used) {
  [&]<std::size_t... N>(std::index_sequence<N...>) {
    ((used == N + 1 ? local_sums<N + 1>(window, terms) : void()), ...);
  }(std::make_index_sequence<kLocalSums>{});
}

// The sums of local_sums for the N terms over a window of R rows of C
// columns, through the unrolled window when every row holds it whole: the
// same terms in the same order from the same zero sums, so the entries are
// local_sums' bit for bit. Short rows take local_sums itself. Inside the
// flattened written-out tables the sizes are fixed and nothing is left to
// dispatch, so the unrolled window pays there (the loops' bounds and
// indices were a third of the table's sums).
template <std::size_t R, std::size_t C, std::size_t N, ControlPoint P>
inline void whole_window_sums(const WindowSum<P>& window,
                              const Term<ControlVector<P>> (&terms)[N]) {
  if (window.rows == R && window.columns == C) {
    const bool done = [&]<std::size_t... E>(std::index_sequence<E...>) {
      const double* const a[N] = {terms[E].u_values...};
      const double* const b[N] = {terms[E].v_values...};
      ControlVector<P> sums[N];
      if (!bspline_surface_detail::fixed_window_sums<R, C, N>(
              window.grid, window.first_row, window.first_column, a, b, sums))
        return false;
      ((*terms[E].sum = sums[E]), ...);
      return true;
    }(std::make_index_sequence<N>{});
    if (done) return;
  }
  local_sums<N>(window, terms);
}

// The point at (u, v) of a surface of degrees R − 1 and C − 1 (each 1 or
// 2) through the written-out bases and the unrolled window: the windows and
// the sum of the loops in evaluate, so the point is theirs bit for bit.
// False, nothing written, where a basis is not on an inner span the span
// table finds or a row is too short for the window: the loops know those.
// Flattened so that the bases and every term of the window stay in one
// body: the calls and records they replace are most of a point's cost.
template <std::size_t R, std::size_t C, ControlPoint P>
[[gnu::flatten]] bool low_degree_point(const KnotVec& u_knots, const KnotVec& v_knots,
                                       const std::vector<std::vector<P>>& grid, double u,
                                       double v, P& out) {
  double a[R], b[C];
  std::size_t u_start = 0, v_start = 0;
  if (!u_knots.template try_low_point_basis<R - 1>(u, a, u_start) ||
      !v_knots.template try_low_point_basis<C - 1>(v, b, v_start) || grid.size() < R ||
      u_start > grid.size() - R)
    return false;
  const double* const as[1] = {a};
  const double* const bs[1] = {b};
  ControlVector<P> sums[1];
  if (!bspline_surface_detail::fixed_window_sums<R, C, 1>(grid, u_start, v_start, as, bs, sums))
    return false;
  out = from_coordinates<P>(sums[0]);
  return true;
}

// The order-1 table of degrees D1 and D2 (each 1 or 2) into out[0],
// out[1] (∂v) and out[2] (∂u) when both written-out bases answer: the
// window and the three terms of the table's own order-1 sums over the same
// rows, so the entries are the table's bit for bit. False, nothing written,
// otherwise. Flattened so that both bases stay in one body with the sums.
template <std::size_t D1, std::size_t D2, ControlPoint P>
[[gnu::flatten]] bool low_first_table(const KnotVec& u_knots, const KnotVec& v_knots, double u,
                                      double v, const std::vector<std::vector<P>>& grid,
                                      std::span<ControlVector<P>> out) {
  double u0[D1 + 1], u1[D1 + 1], v0[D2 + 1], v1[D2 + 1];
  std::size_t u_start = 0, v_start = 0;
  if (!u_knots.template try_low_first_basis<D1>(u, u0, u1, u_start) ||
      !v_knots.template try_low_first_basis<D2>(v, v0, v1, v_start))
    return false;
  const std::size_t rows = std::min(D1 + 1, grid.size() - std::min(u_start, grid.size()));
  const WindowSum<P> window{grid, u_start, rows, v_start, D2 + 1};
  const Term<ControlVector<P>> terms[] = {{u0, v0, &out[0]}, {u0, v1, &out[1]}, {u1, v0, &out[2]}};
  whole_window_sums<D1 + 1, D2 + 1>(window, terms);
  return true;
}

// The order-2 table of degrees D1 and D2 (each 1 or 2) into out[m·3 + n]
// when both written-out bases answer: the window and the terms of the
// table's own order-2 sums (the entries of order 2 in a degree-1 direction
// zero), in the same order over the same rows, so the entries are the
// table's bit for bit. False, nothing written, otherwise. Flattened so that
// both bases stay in one body with the sums.
template <std::size_t D1, std::size_t D2, ControlPoint P>
[[gnu::flatten]] bool low_second_table(const KnotVec& u_knots, const KnotVec& v_knots, double u,
                                       double v, const std::vector<std::vector<P>>& grid,
                                       std::span<ControlVector<P>> out) {
  using Vector = ControlVector<P>;
  double u0[D1 + 1], u1[D1 + 1], u2[D1 + 1], v0[D2 + 1], v1[D2 + 1], v2[D2 + 1];
  std::size_t u_start = 0, v_start = 0;
  if (!u_knots.template try_low_second_basis<D1>(u, u0, u1, u2, u_start) ||
      !v_knots.template try_low_second_basis<D2>(v, v0, v1, v2, v_start))
    return false;
  const std::size_t rows = std::min(D1 + 1, grid.size() - std::min(u_start, grid.size()));
  const WindowSum<P> window{grid, u_start, rows, v_start, D2 + 1};
  if constexpr (D1 == 2 && D2 == 2) {
    const Term<Vector> terms[] = {{u0, v0, &out[0]}, {u0, v1, &out[1]}, {u0, v2, &out[2]},
                                  {u1, v0, &out[3]}, {u1, v1, &out[4]}, {u2, v0, &out[6]}};
    whole_window_sums<D1 + 1, D2 + 1>(window, terms);
  } else if constexpr (D1 == 2) {
    out[2] = Vector{};
    const Term<Vector> terms[] = {{u0, v0, &out[0]}, {u0, v1, &out[1]}, {u1, v0, &out[3]},
                                  {u1, v1, &out[4]}, {u2, v0, &out[6]}};
    whole_window_sums<D1 + 1, D2 + 1>(window, terms);
  } else if constexpr (D2 == 2) {
    out[6] = Vector{};
    const Term<Vector> terms[] = {{u0, v0, &out[0]}, {u0, v1, &out[1]}, {u0, v2, &out[2]},
                                  {u1, v0, &out[3]}, {u1, v1, &out[4]}};
    whole_window_sums<D1 + 1, D2 + 1>(window, terms);
  } else {
    out[2] = Vector{};
    out[6] = Vector{};
    const Term<Vector> terms[] = {{u0, v0, &out[0]}, {u0, v1, &out[1]}, {u1, v0, &out[3]},
                                  {u1, v1, &out[4]}};
    whole_window_sums<D1 + 1, D2 + 1>(window, terms);
  }
  return true;
}

}  // namespace

template <ControlPoint P>
GeometryResult<BsplineSurface<P>> BsplineSurface<P>::try_new(
    KnotVec u_knots, KnotVec v_knots, std::vector<std::vector<P>> control_points) {
  if (control_points.empty() || control_points[0].empty())
    return base::Err(GeometryError::EmptyControlPoints());
  const std::size_t n_u = control_points.size();
  const std::size_t n_v = control_points[0].size();
  if (u_knots.len() <= n_u) return base::Err(GeometryError::TooShortKnotVector(u_knots.len(), n_u));
  if (v_knots.len() <= n_v) return base::Err(GeometryError::TooShortKnotVector(v_knots.len(), n_v));
  if (std::abs(u_knots.range_length()) <= kKnotTolerance ||
      std::abs(v_knots.range_length()) <= kKnotTolerance)
    return base::Err(GeometryError::ZeroRange());
  for (const std::vector<P>& row : control_points)
    if (row.size() != n_v) return base::Err(GeometryError::IrregularControlPoints());
  return new_unchecked(std::move(u_knots), std::move(v_knots), std::move(control_points));
}

template <ControlPoint P>
BsplineSurface<P>::BsplineSurface(KnotVec u_knots, KnotVec v_knots,
                                  std::vector<std::vector<P>> control_points)
    : BsplineSurface(unwrap_or_panic(
          try_new(std::move(u_knots), std::move(v_knots), std::move(control_points)))) {}

template <ControlPoint P>
BsplineSurface<P> BsplineSurface<P>::new_unchecked(KnotVec u_knots, KnotVec v_knots,
                                                   std::vector<std::vector<P>> control_points) {
  BsplineSurface surface;
  surface.knot_vecs_ = {std::move(u_knots), std::move(v_knots)};
  surface.control_points_ = std::move(control_points);
  return surface;
}

template <ControlPoint P>
const P& BsplineSurface<P>::control_point(std::size_t i, std::size_t j) const {
  return base::checked_at(base::checked_at(control_points_, i), j);
}

template <ControlPoint P>
P& BsplineSurface<P>::control_point_mut(std::size_t i, std::size_t j) {
  return base::checked_at(base::checked_at(control_points_, i), j);
}

template <ControlPoint P>
std::size_t BsplineSurface<P>::u_degree() const {
  return unwrap_or_panic(direction_degree(knot_vecs_.first, n_u()));
}

template <ControlPoint P>
std::size_t BsplineSurface<P>::v_degree() const {
  return unwrap_or_panic(direction_degree(knot_vecs_.second, n_v()));
}

template <ControlPoint P>
SurfaceParameterRange BsplineSurface<P>::parameter_range() const {
  const KnotVec& u = knot_vecs_.first;
  const KnotVec& v = knot_vecs_.second;
  return {{u[u_degree()], u[n_u()]}, {v[v_degree()], v[n_v()]}};
}

template <ControlPoint P>
GeometryResult<typename BsplineSurface<P>::Vector> BsplineSurface<P>::try_evaluate_derivative(
    std::size_t m, std::size_t n, double u, double v) const {
  const KnotVec& u_knots = knot_vecs_.first;
  const KnotVec& v_knots = knot_vecs_.second;
  if (control_points_.empty() || u_knots.empty() || v_knots.empty())
    base::panic("a B-spline surface needs control points and both knot vectors to be evaluated");
  const bool u_constant = constant_direction(u_knots);
  const bool v_constant = constant_direction(v_knots);
  const std::vector<P>& first_row = control_points_[0];

  if (u_constant && v_constant) {
    if (m != 0 || n != 0 || first_row.empty()) return Vector{};
    return coordinates(first_row[0]);
  }
  if (u_constant) {
    if (m != 0) return Vector{};
    const GeometryResult<std::size_t> q = direction_degree(v_knots, n_v());
    if (!q.has_value()) return base::Err(q.error());
    GeometryResult<BasisFunctions> basis = v_knots.try_basis_functions(q.value(), n, v);
    if (!basis.has_value()) return base::Err(basis.error());
    const BasisFunctions& mv = basis.value();
    Vector sum{};
    const std::span<const double> values = mv.values();
    for (std::size_t j = 0; j < values.size() && mv.start + j < first_row.size(); ++j)
      sum += coordinates(first_row[mv.start + j]) * values[j];
    return sum;
  }
  if (v_constant) {
    if (n != 0) return Vector{};
    const GeometryResult<std::size_t> p = direction_degree(u_knots, n_u());
    if (!p.has_value()) return base::Err(p.error());
    GeometryResult<BasisFunctions> basis = u_knots.try_basis_functions(p.value(), m, u);
    if (!basis.has_value()) return base::Err(basis.error());
    const BasisFunctions& nu = basis.value();
    Vector sum{};
    const std::span<const double> values = nu.values();
    for (std::size_t i = 0; i < values.size() && nu.start + i < control_points_.size(); ++i) {
      const std::vector<P>& row = control_points_[nu.start + i];
      if (!row.empty()) sum += coordinates(row[0]) * values[i];
    }
    return sum;
  }

  const GeometryResult<std::size_t> p = direction_degree(u_knots, n_u());
  if (!p.has_value()) return base::Err(p.error());
  const GeometryResult<std::size_t> q = direction_degree(v_knots, n_v());
  if (!q.has_value()) return base::Err(q.error());
  GeometryResult<BasisFunctions> u_basis = u_knots.try_basis_functions(p.value(), m, u);
  if (!u_basis.has_value()) return base::Err(u_basis.error());
  GeometryResult<BasisFunctions> v_basis = v_knots.try_basis_functions(q.value(), n, v);
  if (!v_basis.has_value()) return base::Err(v_basis.error());
  const BasisFunctions& nu = u_basis.value();
  const BasisFunctions& mv = v_basis.value();
  const std::span<const double> u_values = nu.values();
  const std::span<const double> v_values = mv.values();
  Vector sum{};
  for (std::size_t i = 0; i < u_values.size() && nu.start + i < control_points_.size(); ++i) {
    const std::vector<P>& row = control_points_[nu.start + i];
    for (std::size_t j = 0; j < v_values.size() && mv.start + j < row.size(); ++j)
      sum += coordinates(row[mv.start + j]) * (u_values[i] * v_values[j]);
  }
  return sum;
}

template <ControlPoint P>
GeometryResult<void> BsplineSurface<P>::try_evaluate_derivatives(std::size_t order, double u,
                                                                 double v,
                                                                 std::span<Vector> out) const {
  const std::size_t side = order + 1;
  if (order >= kMaxBasisOrders || out.size() < side * side)
    base::panic("a table of surface derivatives up to order " + std::to_string(order) +
                " needs " + std::to_string(side * side) + " entries, not " +
                std::to_string(out.size()));
  const KnotVec& u_knots = knot_vecs_.first;
  const KnotVec& v_knots = knot_vecs_.second;
  if (control_points_.empty() || u_knots.empty() || v_knots.empty())
    base::panic("a B-spline surface needs control points and both knot vectors to be evaluated");
  const bool u_constant = constant_direction(u_knots);
  const bool v_constant = constant_direction(v_knots);
  const std::vector<P>& first_row = control_points_[0];
  auto entry = [&](std::size_t m, std::size_t n) -> Vector& { return out[m * side + n]; };
  auto zero_all = [&] {
    for (std::size_t m = 0; m <= order; ++m)
      for (std::size_t n = 0; m + n <= order; ++n) entry(m, n) = Vector{};
  };

  if (u_constant && v_constant) {
    zero_all();
    if (!first_row.empty()) entry(0, 0) = coordinates(first_row[0]);
    return {};
  }
  BasisDerivatives nu, mv;
  std::size_t u_deg = 0, v_deg = 0;
  if (!u_constant) {
    const GeometryResult<std::size_t> p = direction_degree(u_knots, n_u());
    if (!p.has_value()) return base::Err(p.error());
    u_deg = p.value();
  }
  if (!v_constant) {
    const GeometryResult<std::size_t> q = direction_degree(v_knots, n_v());
    if (!q.has_value()) return base::Err(q.error());
    v_deg = q.value();
  }
  if (u_constant) {
    GeometryResult<void> basis = v_knots.try_basis_derivatives(v_deg, order, v, mv);
    if (!basis.has_value()) return base::Err(basis.error());
    zero_all();
    const std::size_t terms =
        std::min(mv.size(), first_row.size() - std::min(mv.start, first_row.size()));
    for (std::size_t n = 0; n <= std::min(order, mv.degree()); ++n) {
      const std::span<const double> values = mv.values(n);
      Vector sum{};
      for (std::size_t j = 0; j < terms; ++j)
        sum += coordinates(first_row[mv.start + j]) * values[j];
      entry(0, n) = sum;
    }
    return {};
  }
  if (v_constant) {
    GeometryResult<void> basis = u_knots.try_basis_derivatives(u_deg, order, u, nu);
    if (!basis.has_value()) return base::Err(basis.error());
    zero_all();
    for (std::size_t m = 0; m <= std::min(order, nu.degree()); ++m) {
      const std::span<const double> values = nu.values(m);
      Vector sum{};
      for (std::size_t i = 0; i < values.size() && nu.start + i < control_points_.size(); ++i) {
        const std::vector<P>& row = control_points_[nu.start + i];
        if (!row.empty()) sum += coordinates(row[0]) * values[i];
      }
      entry(m, 0) = sum;
    }
    return {};
  }

  // Orders 1 and 2 of degrees 1 and 2 both ways (the normals, Newton steps
  // and curvatures of nearly every rational surface) take the written-out
  // bases where both answer: the same rows, window and sums as below,
  // without the records. NaN parameters stay below, as in evaluate: the
  // sums may be compiled with other operand orders here, which would pick
  // another of two NaNs.
  if ((order == 1 || order == 2) && u_deg <= 2 && v_deg <= 2 && !std::isnan(u) &&
      !std::isnan(v)) {
    bool done = false;
    const std::vector<std::vector<P>>& grid = control_points_;
    switch ((order - 1) * 9 + u_deg * 3 + v_deg) {
      case 4: done = low_first_table<1, 1>(u_knots, v_knots, u, v, grid, out); break;
      case 5: done = low_first_table<1, 2>(u_knots, v_knots, u, v, grid, out); break;
      case 7: done = low_first_table<2, 1>(u_knots, v_knots, u, v, grid, out); break;
      case 8: done = low_first_table<2, 2>(u_knots, v_knots, u, v, grid, out); break;
      case 13: done = low_second_table<1, 1>(u_knots, v_knots, u, v, grid, out); break;
      case 14: done = low_second_table<1, 2>(u_knots, v_knots, u, v, grid, out); break;
      case 16: done = low_second_table<2, 1>(u_knots, v_knots, u, v, grid, out); break;
      case 17: done = low_second_table<2, 2>(u_knots, v_knots, u, v, grid, out); break;
      default: break;
    }
    if (done) return {};
  }
  GeometryResult<void> u_basis = u_knots.try_basis_derivatives(u_deg, order, u, nu);
  if (!u_basis.has_value()) return base::Err(u_basis.error());
  GeometryResult<void> v_basis = v_knots.try_basis_derivatives(v_deg, order, v, mv);
  if (!v_basis.has_value()) return base::Err(v_basis.error());
  const std::size_t rows =
      std::min(nu.size(), control_points_.size() - std::min(nu.start, control_points_.size()));
  // Every entry sums over the same window in the same order (rows outer,
  // columns inner) as the single-entry evaluation, so the sums are the same
  // bit for bit; one pass over the control points feeds all of them.
  // Entries above either degree have an empty window there: zero.
  const WindowSum<P> window{control_points_, nu.start, rows, mv.start, mv.size()};
  // Orders 1 and 2 with both degrees at least 1 (the normals and Newton
  // steps, nearly every table asked for) name their entries directly: the
  // same terms and sums as the loops below, without building the list.
  if ((order == 1 || order == 2) && nu.degree() >= 1 && mv.degree() >= 1) {
    const double* u0 = nu.values(0).data();
    const double* u1 = nu.values(1).data();
    const double* v0 = mv.values(0).data();
    const double* v1 = mv.values(1).data();
    if (order == 1) {
      const Term<Vector> terms[] = {
          {u0, v0, &entry(0, 0)}, {u0, v1, &entry(0, 1)}, {u1, v0, &entry(1, 0)}};
      local_sums<3>(window, terms);
      return {};
    }
    const double* u2 = nu.values(2).data();
    const double* v2 = mv.values(2).data();
    const bool u_second = nu.degree() >= 2, v_second = mv.degree() >= 2;
    if (u_second && v_second) {
      const Term<Vector> terms[] = {{u0, v0, &entry(0, 0)}, {u0, v1, &entry(0, 1)},
                                    {u0, v2, &entry(0, 2)}, {u1, v0, &entry(1, 0)},
                                    {u1, v1, &entry(1, 1)}, {u2, v0, &entry(2, 0)}};
      local_sums<6>(window, terms);
    } else if (u_second) {
      entry(0, 2) = Vector{};
      const Term<Vector> terms[] = {{u0, v0, &entry(0, 0)}, {u0, v1, &entry(0, 1)},
                                    {u1, v0, &entry(1, 0)}, {u1, v1, &entry(1, 1)},
                                    {u2, v0, &entry(2, 0)}};
      local_sums<5>(window, terms);
    } else if (v_second) {
      entry(2, 0) = Vector{};
      const Term<Vector> terms[] = {{u0, v0, &entry(0, 0)}, {u0, v1, &entry(0, 1)},
                                    {u0, v2, &entry(0, 2)}, {u1, v0, &entry(1, 0)},
                                    {u1, v1, &entry(1, 1)}};
      local_sums<5>(window, terms);
    } else {
      entry(0, 2) = Vector{};
      entry(2, 0) = Vector{};
      const Term<Vector> terms[] = {{u0, v0, &entry(0, 0)}, {u0, v1, &entry(0, 1)},
                                    {u1, v0, &entry(1, 0)}, {u1, v1, &entry(1, 1)}};
      local_sums<4>(window, terms);
    }
    return {};
  }
  std::array<Term<Vector>, kMaxTableTerms> small_terms;
  std::vector<Term<Vector>> large_terms;
  std::span<Term<Vector>> terms(small_terms);
  if (side * side > small_terms.size()) {
    large_terms.resize(side * side);
    terms = large_terms;
  }
  std::size_t used = 0;
  for (std::size_t m = 0; m <= order; ++m) {
    for (std::size_t n = 0; m + n <= order; ++n) {
      entry(m, n) = Vector{};
      if (m > nu.degree() || n > mv.degree()) continue;
      terms[used++] = Term<Vector>{nu.values(m).data(), mv.values(n).data(), &entry(m, n)};
    }
  }
  // Tables of up to kLocalSums entries (order 3 and below) keep their sums
  // in locals; larger ones sum in place.
  if (used <= kLocalSums) {
    dispatch_local_sums(window, terms.data(), used);
    return {};
  }
  for (std::size_t i = 0; i < rows; ++i) {
    const std::vector<P>& row = control_points_[nu.start + i];
    const std::size_t width = window.width(row);
    for (std::size_t j = 0; j < width; ++j) {
      const Vector point = coordinates(row[mv.start + j]);
      for (std::size_t e = 0; e < used; ++e) {
        const Term<Vector>& term = terms[e];
        *term.sum += point * (term.u_values[i] * term.v_values[j]);
      }
    }
  }
  return {};
}

template <ControlPoint P>
GeometryResult<void> BsplineSurface<P>::try_evaluate_point_and_first(std::size_t along, double u,
                                                                     double v, Vector& point,
                                                                     Vector& derivative) const {
  if (along > 1) base::panic("a surface has no parameter direction " + std::to_string(along));
  const KnotVec& u_knots = knot_vecs_.first;
  const KnotVec& v_knots = knot_vecs_.second;
  const auto ranged = [](const KnotVec& knots, std::size_t count) {
    return !knots.empty() && !constant_direction(knots) && knots.len() > count &&
           knots.len() - count - 1 <= PointBasis::kMaxDegree;
  };
  // Constant directions, surfaces built without checks and very high
  // degrees take the table, which knows them all.
  if (control_points_.empty() || !ranged(u_knots, n_u()) || !ranged(v_knots, n_v())) {
    Vector table[4];
    GeometryResult<void> done = try_evaluate_derivatives(1, u, v, table);
    if (!done.has_value()) return done;
    point = table[0];
    derivative = along == 0 ? table[2] : table[1];
    return {};
  }
  // The window of the other direction is the table's order-0 row, which the
  // point basis gives bit for bit; the sums are the table's two entries.
  const std::size_t u_deg = u_knots.len() - n_u() - 1;
  const std::size_t v_deg = v_knots.len() - n_v() - 1;
  BasisDerivatives table;
  PointBasis window;
  std::size_t u_start = 0, v_start = 0, u_size = 0, v_size = 0;
  const double *u0 = nullptr, *u1 = nullptr, *v0 = nullptr, *v1 = nullptr;
  if (along == 0) {
    GeometryResult<void> basis = u_knots.try_basis_derivatives(u_deg, 1, u, table);
    if (!basis.has_value()) return basis;
    basis = v_knots.try_point_basis(v_deg, v, window);
    if (!basis.has_value()) return basis;
    u_start = table.start, u_size = table.size();
    v_start = window.start, v_size = window.size();
    u0 = table.values(0).data();
    u1 = table.values(1).data();
    v0 = v1 = window.values().data();
  } else {
    GeometryResult<void> basis = u_knots.try_point_basis(u_deg, u, window);
    if (!basis.has_value()) return basis;
    basis = v_knots.try_basis_derivatives(v_deg, 1, v, table);
    if (!basis.has_value()) return basis;
    u_start = window.start, u_size = window.size();
    v_start = table.start, v_size = table.size();
    u0 = u1 = window.values().data();
    v0 = table.values(0).data();
    v1 = table.values(1).data();
  }
  const std::size_t rows =
      std::min(u_size, control_points_.size() - std::min(u_start, control_points_.size()));
  Vector s0{}, s1{};
  if (table.degree() == 0) {
    // Degree 0 along the direction: the derivative's window is empty.
    derivative = Vector{};
    const WindowSum<P> grid{control_points_, u_start, rows, v_start, v_size};
    const Term<Vector> term{u0, v0, &point};
    local_sums<1>(grid, &term);
    return {};
  }
  for (std::size_t i = 0; i < rows; ++i) {
    const std::vector<P>& row = control_points_[u_start + i];
    const P* points = row.data() + v_start;
    const std::size_t width = std::min(v_size, row.size() - std::min(v_start, row.size()));
    const double a0 = u0[i], a1 = u1[i];
    for (std::size_t j = 0; j < width; ++j) {
      const Vector p = coordinates(points[j]);
      s0 += p * (a0 * v0[j]);
      s1 += p * (a1 * v1[j]);
    }
  }
  point = s0;
  derivative = s1;
  return {};
}

template <ControlPoint P>
SurfaceFirstDerivatives<typename BsplineSurface<P>::Vector> BsplineSurface<P>::first_derivatives(
    double u, double v) const {
  Vector table[4];
  unwrap_or_panic(try_evaluate_derivatives(1, u, v, table));
  return {table[0], table[2], table[1]};
}

template <ControlPoint P>
typename BsplineSurface<P>::Vector BsplineSurface<P>::evaluate_derivative(std::size_t m,
                                                                          std::size_t n, double u,
                                                                          double v) const {
  // The point itself goes through the point basis: the same window and sum
  // as the order-0 table, without its derivative bookkeeping.
  if (m == 0 && n == 0) return coordinates(evaluate(u, v));
  return unwrap_or_panic(try_evaluate_derivative(m, n, u, v));
}

template <ControlPoint P>
P BsplineSurface<P>::evaluate(double u, double v) const {
  const KnotVec& u_knots = knot_vecs_.first;
  const KnotVec& v_knots = knot_vecs_.second;
  const auto point_degree = [](const KnotVec& knots, std::size_t count) {
    return !knots.empty() && !constant_direction(knots) && knots.len() > count &&
           knots.len() - count - 1 <= PointBasis::kMaxDegree;
  };
  // Constant directions, surfaces built without checks and very high
  // degrees take the order-0 table, which knows them all.
  if (control_points_.empty() || !point_degree(u_knots, n_u()) || !point_degree(v_knots, n_v())) {
    Vector point{};
    unwrap_or_panic(try_evaluate_derivatives(0, u, v, std::span<Vector>(&point, 1)));
    return from_coordinates<P>(point);
  }
  // Degrees 1 and 2 in both directions (the circles, lines and extrusions
  // of nearly every rational surface) on inner spans with whole windows:
  // the same bases and the same sum, written out. A NaN parameter takes
  // the loops: its NaN meets the recursion's own (an infinite factor times
  // a zero) in the products, and which of two NaNs a product keeps follows
  // the order the compiler gives its operands, which the unrolled sums need
  // not share with the loops and the table.
  const std::size_t p = u_knots.len() - n_u() - 1, q = v_knots.len() - n_v() - 1;
  if (p <= 2 && q <= 2 && !std::isnan(u) && !std::isnan(v)) {
    P point;
    const auto low = [&]<std::size_t R, std::size_t C>() {
      return low_degree_point<R, C>(u_knots, v_knots, control_points_, u, v, point);
    };
    bool done = false;
    switch (p * 3 + q) {
      case 4: done = low.template operator()<2, 2>(); break;
      case 5: done = low.template operator()<2, 3>(); break;
      case 7: done = low.template operator()<3, 2>(); break;
      case 8: done = low.template operator()<3, 3>(); break;
      default: break;
    }
    if (done) return point;
  }
  // The order-0 windows and the sum of the order-0 table (rows outer,
  // columns inner, the product of the two basis values formed first), so
  // the point is the table's bit for bit.
  PointBasis nu, mv;
  unwrap_or_panic(u_knots.try_point_basis(u_knots.len() - n_u() - 1, u, nu));
  unwrap_or_panic(v_knots.try_point_basis(v_knots.len() - n_v() - 1, v, mv));
  const std::size_t rows =
      std::min(nu.size(), control_points_.size() - std::min(nu.start, control_points_.size()));
  const std::span<const double> u_values = nu.values();
  const std::span<const double> v_values = mv.values();
  Vector sum{};
  for (std::size_t i = 0; i < rows; ++i) {
    const std::vector<P>& row = control_points_[nu.start + i];
    const std::size_t width = std::min(v_values.size(), row.size() - std::min(mv.start, row.size()));
    const double a = u_values[i];
    for (std::size_t j = 0; j < width; ++j)
      sum += coordinates(row[mv.start + j]) * (a * v_values[j]);
  }
  return from_coordinates<P>(sum);
}

template <ControlPoint P>
SurfaceSecondDerivatives BsplineSurface<P>::second_derivatives(double u, double v) const
  requires std::is_same_v<P, Point3>
{
  Vector3 d[9];
  unwrap_or_panic(try_evaluate_derivatives(2, u, v, d));
  // d[m·3 + n] = ∂^(m+n)S/∂u^m∂v^n.
  return SurfaceSecondDerivatives{Point3::from_vec(d[0]), d[3], d[1], d[6], d[4], d[2]};
}

template <ControlPoint P>
std::optional<Point2> BsplineSurface<P>::search_nearest_parameter(const Point3& point,
                                                                  const Point2& start,
                                                                  std::size_t trials) const
  requires std::is_same_v<P, Point3>
{
  return surface_search_detail::newton_foot_point(
      [this](double u, double v) { return second_derivatives(u, v); }, point, start, trials);
}

template <ControlPoint P>
void BsplineSurface<P>::swap_axes() {
  std::swap(knot_vecs_.first, knot_vecs_.second);
  const std::size_t rows = n_u();
  const std::size_t columns = n_v();
  std::vector<std::vector<P>> transposed(columns, std::vector<P>());
  for (std::size_t j = 0; j < columns; ++j) {
    transposed[j].reserve(rows);
    for (std::size_t i = 0; i < rows; ++i)
      transposed[j].push_back(base::checked_at(control_points_[i], j));
  }
  control_points_ = std::move(transposed);
}

template class BsplineSurface<Point2>;
template class BsplineSurface<Point3>;
template class BsplineSurface<Vector2>;
template class BsplineSurface<Vector3>;
template class BsplineSurface<Vector4>;

namespace {

// Two lanes of doubles: each lane takes the very operations of one scalar
// sum, so the pair is two scalar sums done at once.
using Lanes = double __attribute__((vector_size(16)));

// The order-1 terms of local_sums<3> for two points that share the u window
// `a` and whose v windows `b` and `c` cover the same columns: the sums of
// both in one pass, each lane in the order and with the products of the
// single table's sums, so both tables are the single tables bit for bit.
void paired_first_sums(const std::vector<std::vector<Point3>>& grid, const BasisDerivatives& a,
                       std::size_t rows, const BasisDerivatives& b, const BasisDerivatives& c,
                       std::span<Vector3> first, std::span<Vector3> second) {
  const double* u0 = a.values(0).data();
  const double* u1 = a.values(1).data();
  const double* b0 = b.values(0).data();
  const double* b1 = b.values(1).data();
  const double* c0 = c.values(0).data();
  const double* c1 = c.values(1).data();
  // Named sums (point, ∂v, ∂u per coordinate) stay in registers.
  Lanes px = {}, py = {}, pz = {}, vx = {}, vy = {}, vz = {}, ux = {}, uy = {}, uz = {};
  for (std::size_t i = 0; i < rows; ++i) {
    const std::vector<Point3>& row = grid[a.start + i];
    const Point3* points = row.data() + b.start;
    const std::size_t width = std::min(b.size(), row.size() - std::min(b.start, row.size()));
    const Lanes au0 = {u0[i], u0[i]}, au1 = {u1[i], u1[i]};
    for (std::size_t j = 0; j < width; ++j) {
      const Lanes x = {points[j].x, points[j].x}, y = {points[j].y, points[j].y},
                  z = {points[j].z, points[j].z};
      const Lanes w0 = {b0[j], c0[j]}, w1 = {b1[j], c1[j]};
      const Lanes f0 = au0 * w0, f1 = au0 * w1, f2 = au1 * w0;
      px += x * f0;
      py += y * f0;
      pz += z * f0;
      vx += x * f1;
      vy += y * f1;
      vz += z * f1;
      ux += x * f2;
      uy += y * f2;
      uz += z * f2;
    }
  }
  first[0] = Vector3(px[0], py[0], pz[0]);
  first[1] = Vector3(vx[0], vy[0], vz[0]);
  first[2] = Vector3(ux[0], uy[0], uz[0]);
  second[0] = Vector3(px[1], py[1], pz[1]);
  second[1] = Vector3(vx[1], vy[1], vz[1]);
  second[2] = Vector3(ux[1], uy[1], uz[1]);
}

}  // namespace

GeometryResult<void> try_first_derivative_grid(const BsplineSurface<Point3>& surface,
                                               std::span<const double> us,
                                               std::span<const double> vs,
                                               std::span<Vector3> out) {
  const std::size_t points = us.size() * vs.size();
  if (out.size() < 4 * points)
    base::panic("a grid of " + std::to_string(points) + " first-derivative tables needs " +
                std::to_string(4 * points) + " entries, not " + std::to_string(out.size()));
  if (points == 0) return {};
  const auto& [u_knots, v_knots] = surface.knot_vecs();
  const std::vector<std::vector<Point3>>& grid = surface.control_points();
  const auto point_by_point = [&]() -> GeometryResult<void> {
    for (std::size_t i = 0; i < us.size(); ++i)
      for (std::size_t j = 0; j < vs.size(); ++j) {
        GeometryResult<void> done = surface.try_evaluate_derivatives(
            1, us[i], vs[j], out.subspan((i * vs.size() + j) * 4, 4));
        if (!done.has_value()) return done;
      }
    return {};
  };
  // Where the single table takes another road than the window sums below
  // (a constant direction, a knot vector too short for its direction, the
  // written-out low degrees), every point takes the single table itself.
  if (grid.empty() || u_knots.empty() || v_knots.empty() || constant_direction(u_knots) ||
      constant_direction(v_knots) || u_knots.len() <= surface.n_u() ||
      v_knots.len() <= surface.n_v())
    return point_by_point();
  const std::size_t u_deg = u_knots.len() - surface.n_u() - 1;
  const std::size_t v_deg = v_knots.len() - surface.n_v() - 1;
  if (u_deg < 3 && v_deg < 3) return point_by_point();
  // One table per parameter; a failure is kept and given at the first point
  // that would meet it (its u basis before its v basis).
  std::vector<BasisDerivatives> nu(us.size()), mv(vs.size());
  std::vector<std::optional<GeometryError>> u_failed(us.size()), v_failed(vs.size());
  for (std::size_t i = 0; i < us.size(); ++i) {
    GeometryResult<void> basis = u_knots.try_basis_derivatives(u_deg, 1, us[i], nu[i]);
    if (!basis.has_value()) u_failed[i] = basis.error();
  }
  for (std::size_t j = 0; j < vs.size(); ++j) {
    GeometryResult<void> basis = v_knots.try_basis_derivatives(v_deg, 1, vs[j], mv[j]);
    if (!basis.has_value()) v_failed[j] = basis.error();
  }
  for (std::size_t i = 0; i < us.size(); ++i) {
    if (u_failed[i]) return base::Err(*u_failed[i]);
    const BasisDerivatives& a = nu[i];
    const std::size_t rows = std::min(a.size(), grid.size() - std::min(a.start, grid.size()));
    for (std::size_t j = 0; j < vs.size(); ++j) {
      if (v_failed[j]) return base::Err(*v_failed[j]);
      const BasisDerivatives& b = mv[j];
      const std::span<Vector3> entry = out.subspan((i * vs.size() + j) * 4, 4);
      if (j + 1 < vs.size() && !v_failed[j + 1] && a.degree() >= 1 && b.degree() >= 1 &&
          mv[j + 1].degree() >= 1 && mv[j + 1].start == b.start && mv[j + 1].size() == b.size()) {
        paired_first_sums(grid, a, rows, b, mv[j + 1], entry, out.subspan((i * vs.size() + j + 1) * 4, 4));
        ++j;
        continue;
      }
      if (a.degree() < 1 || b.degree() < 1) {
        GeometryResult<void> done = surface.try_evaluate_derivatives(1, us[i], vs[j], entry);
        if (!done.has_value()) return done;
        continue;
      }
      // The single table's own order-1 terms over its own window.
      const WindowSum<Point3> window{grid, a.start, rows, b.start, b.size()};
      const double* u0 = a.values(0).data();
      const double* u1 = a.values(1).data();
      const double* v0 = b.values(0).data();
      const double* v1 = b.values(1).data();
      const Term<Vector3> terms[] = {{u0, v0, &entry[0]}, {u0, v1, &entry[1]}, {u1, v0, &entry[2]}};
      local_sums<3>(window, terms);
    }
  }
  return {};
}

void evaluate_grid(const BsplineSurface<Point3>& surface, std::span<const double> us,
                   std::span<const double> vs, std::span<Point3> out) {
  const std::size_t points = us.size() * vs.size();
  if (out.size() < points)
    base::panic("a grid of " + std::to_string(points) + " points needs " +
                std::to_string(points) + " entries, not " + std::to_string(out.size()));
  const auto& [u_knots, v_knots] = surface.knot_vecs();
  const std::vector<std::vector<Point3>>& grid = surface.control_points();
  const auto point_degree = [](const KnotVec& knots, std::size_t count) {
    return !knots.empty() && !constant_direction(knots) && knots.len() > count &&
           knots.len() - count - 1 <= PointBasis::kMaxDegree;
  };
  // The roads of evaluate other than the general window: the order-0 table
  // and the written-out low degrees.
  if (grid.empty() || !point_degree(u_knots, surface.n_u()) ||
      !point_degree(v_knots, surface.n_v()) ||
      (u_knots.len() - surface.n_u() - 1 <= 2 && v_knots.len() - surface.n_v() - 1 <= 2)) {
    for (std::size_t i = 0; i < us.size(); ++i)
      for (std::size_t j = 0; j < vs.size(); ++j) out[i * vs.size() + j] = surface.evaluate(us[i], vs[j]);
    return;
  }
  const std::size_t p = u_knots.len() - surface.n_u() - 1, q = v_knots.len() - surface.n_v() - 1;
  std::vector<PointBasis> mv(vs.size());
  for (std::size_t i = 0; i < us.size(); ++i) {
    PointBasis nu;
    unwrap_or_panic(u_knots.try_point_basis(p, us[i], nu));
    const std::size_t rows = std::min(nu.size(), grid.size() - std::min(nu.start, grid.size()));
    const std::span<const double> u_values = nu.values();
    for (std::size_t j = 0; j < vs.size(); ++j) {
      if (i == 0) unwrap_or_panic(v_knots.try_point_basis(q, vs[j], mv[j]));
      const PointBasis& b = mv[j];
      const std::span<const double> v_values = b.values();
      // The sum of evaluate: rows outer, columns inner, the product of the
      // two basis values formed first.
      Vector3 sum{};
      for (std::size_t r = 0; r < rows; ++r) {
        const std::vector<Point3>& row = grid[nu.start + r];
        const std::size_t width =
            std::min(v_values.size(), row.size() - std::min(b.start, row.size()));
        const double a = u_values[r];
        for (std::size_t c = 0; c < width; ++c)
          sum += coordinates(row[b.start + c]) * (a * v_values[c]);
      }
      out[i * vs.size() + j] = from_coordinates<Point3>(sum);
    }
  }
}

}  // namespace vantorel::kernel::geometry
