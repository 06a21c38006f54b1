// Grid evaluation of spline surfaces.
//
// Notation: N, N' are the order-0 and order-1 basis windows of one u value
// (first function at its window start), M, M' those of one v value, P(i, j)
// the control points (homogeneous for a rational surface). A node's sums are
//   A   = Σ_i Σ_j P(i, j)·(N_i·M_j)
//   A_u = Σ_i Σ_j P(i, j)·(N'_i·M_j)
//   A_v = Σ_i Σ_j P(i, j)·(N_i·M'_j)
// each in the order of the single-node derivative table (rows outer, columns
// inner, the product of the two basis values formed first), so every sum is
// the table's bit for bit. The table's order-0 row raises the same values by
// the same levels as the point basis, so A is also the single-node point.
// The windows depend on one parameter each: they are computed once per u
// value and once per v value, not once per node.
//
// Invariant: whatever this file cannot reproduce exactly (constant
// directions, degrees beyond the point basis, a window that cannot be
// built, a cross product too short for the quick normal) is handed to the
// single-node calls, which also give their stops.
#include "kernel/geometry/surface_grid.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "base/panic.hpp"
#include "kernel/geometry/knot_vec.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/geometry/placement_inverse.hpp"
#include "kernel/geometry/processor.hpp"
#include "kernel/geometry/rational_jet_impl.hpp"
#include "kernel/geometry/surface_normal.hpp"
#include "kernel/geometry/surface_normal_model.hpp"

namespace vantorel::kernel::geometry {
namespace {

using core::Point3;
using core::Vector3;
using core::Vector4;

// The squared length of S_u × S_v at or below which the rational normal
// turns to its neighbour rule: the threshold of normal(NurbsSurface) itself.
constexpr double kShortCross2 = 1e-12;

// The order-0 and order-1 windows of every value of one parameter list:
// value k's first control point and width, and its order-0 then its order-1
// values, `stride` = degree + 1 entries each (unused ones zero). A view into
// the lists of one GridWindows.
struct LineWindows {
  std::size_t stride = 0;
  const std::array<std::size_t, 2>* spans = nullptr;
  const double* values = nullptr;

  std::size_t start(std::size_t k) const { return spans[k][0]; }
  std::size_t width(std::size_t k) const { return spans[k][1]; }
  const double* values0(std::size_t k) const { return values + 2 * k * stride; }
  const double* values1(std::size_t k) const { return values + (2 * k + 1) * stride; }
};

// The windows of both lists of a grid in two allocations: grids are often
// one parameter line, so the allocations count against few nodes.
struct GridWindows {
  std::vector<std::array<std::size_t, 2>> spans;
  std::vector<double> values;
  LineWindows u, v;
};

// Fills one list's windows (room laid out as LineWindows reads it, zeroed);
// false when a window cannot be built: the single-node calls then give the
// error's stop.
bool line_windows(const KnotVec& knots, std::size_t degree, std::span<const double> ts,
                  std::array<std::size_t, 2>* spans, double* values) {
  const std::size_t stride = degree + 1;
  BasisDerivatives table;
  for (std::size_t k = 0; k < ts.size(); ++k) {
    if (!knots.try_basis_derivatives(degree, 1, ts[k], table).has_value()) return false;
    spans[k] = {table.start, table.size()};
    const std::span<const double> row0 = table.values(0);
    std::copy(row0.begin(), row0.end(), values + 2 * k * stride);
    if (degree >= 1) {
      const std::span<const double> row1 = table.values(1);
      std::copy(row1.begin(), row1.end(), values + (2 * k + 1) * stride);
    }
  }
  return true;
}

// Whether both directions evaluate through windows this file reproduces.
template <ControlPoint P>
bool windows_apply(const BsplineSurface<P>& s) {
  const auto direction = [](const KnotVec& knots, std::size_t count) {
    return !knots.empty() && knots.front() != knots.back() && knots.len() > count &&
           knots.len() - count - 1 <= PointBasis::kMaxDegree;
  };
  return !s.control_points().empty() && direction(s.u_knot_vec(), s.n_u()) &&
         direction(s.v_knot_vec(), s.n_v());
}

// Whether a control grid has rows and all of them as long: the unrolled
// sums fix their widths once per grid on that.
template <ControlPoint P>
bool rows_equally_long(const std::vector<std::vector<P>>& grid) {
  if (grid.empty()) return false;
  for (const std::vector<P>& row : grid)
    if (row.size() != grid.front().size()) return false;
  return true;
}

// Two doubles in one register: sums of a point's coordinates taken two at
// a time round each lane alone, as the sums of each coordinate would.
using Pair = double __attribute__((vector_size(16)));

template <ControlPoint P>
struct NodeSums {
  ControlVector<P> a, au, av;
};

// R = C = 0: the window's own widths, cut to the rows and columns the grid
// has. Otherwise the caller has found the window whole, R rows of C
// columns: the same terms, in the same order, unrolled.
template <std::size_t R, std::size_t C, ControlPoint P>
NodeSums<P> node_sums(const std::vector<std::vector<P>>& grid, const LineWindows& uw,
                      std::size_t i, const LineWindows& vw, std::size_t j) {
  using V = ControlVector<P>;
  const std::size_t u_start = uw.start(i), v_start = vw.start(j);
  const std::size_t rows =
      R != 0 ? R : std::min(uw.width(i), grid.size() - std::min(u_start, grid.size()));
  const double* a0 = uw.values0(i);
  const double* a1 = uw.values1(i);
  const double* b0 = vw.values0(j);
  const double* b1 = vw.values1(j);
  // Two coordinates at a time: the same products and sums, each rounded
  // alone.
  Pair s0[2] = {}, su[2] = {}, sv[2] = {};
#pragma GCC unroll 4
  for (std::size_t r = 0; r < rows; ++r) {
    const std::vector<P>& row = grid[u_start + r];
    const std::size_t width =
        C != 0 ? C : std::min(vw.width(j), row.size() - std::min(v_start, row.size()));
#pragma GCC unroll 4
    for (std::size_t c = 0; c < width; ++c) {
      Pair point[2] = {};
      std::memcpy(point, &row[v_start + c], sizeof(V));
      const double k0 = a0[r] * b0[c], kv = a0[r] * b1[c], ku = a1[r] * b0[c];
      s0[0] += point[0] * k0;
      sv[0] += point[0] * kv;
      su[0] += point[0] * ku;
      s0[1] += point[1] * k0;
      sv[1] += point[1] * kv;
      su[1] += point[1] * ku;
    }
  }
  const auto vector = [](const Pair* s) {
    if constexpr (std::is_same_v<V, Vector4>)
      return V(s[0][0], s[0][1], s[1][0], s[1][1]);
    else
      return V(s[0][0], s[0][1], s[1][0]);
  };
  return {vector(s0), vector(su), vector(sv)};
}

// Calls body(i, j, sums) for every node of the nu × nv grid, in order. Of
// degrees 1 … 3 over a control grid whose rows are all as long, the sizes
// are fixed once for the grid and every node whose windows have their full
// widths and lie whole in it takes the unrolled sums; the others (and all
// nodes of other grids) take the loops, which give the same sums. The sizes
// are chosen per grid, not per node: a choice at every node cost more than
// the unrolled sums saved.
template <ControlPoint P, class Body>
void for_each_node_sums(const std::vector<std::vector<P>>& grid, std::size_t p, std::size_t q,
                        const GridWindows& w, std::size_t nu, std::size_t nv, const Body& body) {
  const auto general = [&] {
    for (std::size_t i = 0; i < nu; ++i)
      for (std::size_t j = 0; j < nv; ++j) body(i, j, node_sums<0, 0>(grid, w.u, i, w.v, j));
  };
  if (p < 1 || p > 3 || q < 1 || q > 3 || !rows_equally_long(grid)) return general();
  const std::size_t rows = grid.size(), row_length = grid.front().size();
  const auto fixed = [&]<std::size_t R, std::size_t C>() {
    for (std::size_t i = 0; i < nu; ++i) {
      const std::size_t u_start = w.u.start(i);
      const bool whole_u = w.u.width(i) == R && u_start <= rows && rows - u_start >= R;
      for (std::size_t j = 0; j < nv; ++j) {
        const std::size_t v_start = w.v.start(j);
        if (whole_u && w.v.width(j) == C && v_start <= row_length && row_length - v_start >= C)
          body(i, j, node_sums<R, C>(grid, w.u, i, w.v, j));
        else
          body(i, j, node_sums<0, 0>(grid, w.u, i, w.v, j));
      }
    }
  };
  const auto columns = [&]<std::size_t R>() {
    if (q == 1) return fixed.template operator()<R, 2>();
    if (q == 2) return fixed.template operator()<R, 3>();
    return fixed.template operator()<R, 4>();
  };
  if (p == 1) return columns.template operator()<2>();
  if (p == 2) return columns.template operator()<3>();
  return columns.template operator()<4>();
}

// The windows of both lists, or false.
template <ControlPoint P>
bool both_windows(const BsplineSurface<P>& s, std::span<const double> us,
                  std::span<const double> vs, GridWindows& w) {
  if (!windows_apply(s)) return false;
  const std::size_t u_stride = s.u_degree() + 1, v_stride = s.v_degree() + 1;
  w.spans.assign(us.size() + vs.size(), {0, 0});
  w.values.assign(2 * (us.size() * u_stride + vs.size() * v_stride), 0.0);
  w.u = {u_stride, w.spans.data(), w.values.data()};
  w.v = {v_stride, w.spans.data() + us.size(), w.values.data() + 2 * us.size() * u_stride};
  return line_windows(s.u_knot_vec(), s.u_degree(), us, w.spans.data(), w.values.data()) &&
         line_windows(s.v_knot_vec(), s.v_degree(), vs, w.spans.data() + us.size(),
                      w.values.data() + 2 * us.size() * u_stride);
}

// A derivative of order above a direction's degree is zero in the table,
// whatever the control points hold.
template <class V>
void zero_above_degree(V& au, V& av, std::size_t u_degree, std::size_t v_degree) {
  if (u_degree == 0) au = V{};
  if (v_degree == 0) av = V{};
}

bool grid_of_nurbs(const NurbsSurface& s, std::span<const double> us, std::span<const double> vs,
                   std::span<Point3> points, std::span<Vector3> normals, SurfaceGridCounts& counts) {
  const BsplineSurface<Vector4>& h = s.non_rationalized();
  GridWindows w;
  if (!both_windows(h, us, vs, w)) return false;
  const std::size_t p = h.u_degree(), q = h.v_degree();
  const std::size_t nv = vs.size();
  // Inlined into each of the grid's loops: as a call, every node's sums
  // went through memory.
  const auto node = [&](std::size_t i, std::size_t j,
                        NodeSums<Vector4> sums) __attribute__((always_inline)) {
    zero_above_degree(sums.au, sums.av, p, q);
    const std::size_t k = i * nv + j;
    points[k] = core::to_point(sums.a);
    const Vector3 n = core::cross(rational_jet::quotient_first(sums.a, sums.au),
                                  rational_jet::quotient_first(sums.a, sums.av));
    if (core::magnitude2(n) > kShortCross2) {
      normals[k] = n / core::magnitude(n);
    } else {
      normals[k] = normal(s, us[i], vs[j]);
      ++counts.normal_fallbacks;
    }
  };
  for_each_node_sums(h.control_points(), p, q, w, us.size(), nv, node);
  counts.line_nodes += us.size() * nv;
  return true;
}

bool grid_of_bspline(const BsplineSurface<Point3>& s, std::span<const double> us,
                     std::span<const double> vs, std::span<Point3> points,
                     std::span<Vector3> normals, SurfaceGridCounts& counts) {
  GridWindows w;
  if (!both_windows(s, us, vs, w)) return false;
  const std::size_t p = s.u_degree(), q = s.v_degree();
  const std::size_t nv = vs.size();
  const auto node = [&](std::size_t i, std::size_t j,
                        NodeSums<Point3> sums) __attribute__((always_inline)) {
    zero_above_degree(sums.au, sums.av, p, q);
    const std::size_t k = i * nv + j;
    points[k] = from_coordinates<Point3>(sums.a);
    normals[k] = core::normalize(core::cross(sums.au, sums.av));
  };
  for_each_node_sums(s.control_points(), p, q, w, us.size(), nv, node);
  counts.line_nodes += us.size() * nv;
  return true;
}

// A stored sphere's grid: the sines and cosines of each grid line taken once
// (a node's point and normal read the sines of its two lines), and the
// placement's inverse and determinant once (the single-node normal forms
// them at every node). Each node then takes the single-node sums in their
// order: the entity point's (s·cos φ, s·sin φ, cos θ)·r + centre placed, and
// the entity normal (s·cos φ, s·sin φ, cos θ), negated when reversed, mapped
// by the transposed placement's inverse, divided by the determinant and
// normalized: the single-node results bit for bit. A placement without an
// inverse goes to the single-node calls, which stop there.
bool grid_of_sphere(const SphericalSurface& s, std::span<const double> us, std::span<const double> vs,
                    std::span<Point3> points, std::span<Vector3> normals, SurfaceGridCounts& counts) {
  const std::optional<core::Matrix4> inverse = placement_inverse(s.transform.transpose());
  if (!inverse) return false;
  const double determinant = placement_determinant(s.transform);
  const auto trig = [](std::span<const double> ts, std::vector<double>& sines, std::vector<double>& cosines) {
    sines.resize(ts.size());
    cosines.resize(ts.size());
    for (std::size_t k = 0; k < ts.size(); ++k) {
      sines[k] = std::sin(ts[k]);
      cosines[k] = std::cos(ts[k]);
    }
  };
  std::vector<double> su, cu, sv, cv;
  trig(us, su, cu);
  trig(vs, sv, cv);
  const std::size_t nv = vs.size();
  for (std::size_t i = 0; i < us.size(); ++i)
    for (std::size_t j = 0; j < nv; ++j) {
      // (θ, φ) = (u, v), or (v, u) for a reversed sphere.
      const double st = s.orientation ? su[i] : sv[j], ct = s.orientation ? cu[i] : cv[j];
      const double sp = s.orientation ? sv[j] : su[i], cp = s.orientation ? cv[j] : cu[i];
      const Vector3 direction(st * cp, st * sp, ct);
      const std::size_t k = i * nv + j;
      points[k] = place_point(s.transform, s.entity.center + direction * s.entity.radius);
      const Vector3 n = s.orientation ? direction : -direction;
      const Vector3 mapped = (*inverse * core::Vector4(n.x, n.y, n.z, 0.0)).truncate();
      normals[k] = core::normalize(mapped / determinant);
    }
  counts.line_nodes += us.size() * nv;
  return true;
}

// The point of one node from both windows, in the point evaluation's order.
template <ControlPoint P>
ControlVector<P> window_sum(const std::vector<std::vector<P>>& grid, std::size_t u_start,
                            std::size_t u_width, const double* a, std::size_t v_start,
                            std::size_t v_width, const double* b) {
  using V = ControlVector<P>;
  const std::size_t rows = std::min(u_width, grid.size() - std::min(u_start, grid.size()));
  V sum{};
  for (std::size_t r = 0; r < rows; ++r) {
    const std::vector<P>& row = grid[u_start + r];
    const std::size_t width = std::min(v_width, row.size() - std::min(v_start, row.size()));
    const double ar = a[r];
    for (std::size_t c = 0; c < width; ++c) sum += coordinates(row[v_start + c]) * (ar * b[c]);
  }
  return sum;
}

// The lists of finished point grids, kept per thread for the next ones: a
// division asks for many short-lived grids, one parameter line each. Only a
// few lists are kept, none beyond kSpareEntries, so the spares never hold
// more than a few small grids' worth; a list taken is filled afresh by
// assign before it is read.
constexpr std::size_t kSpareLists = 4;
constexpr std::size_t kSpareEntries = 1024;

struct SpareLists {
  std::vector<std::vector<std::array<std::size_t, 2>>> spans;
  std::vector<std::vector<double>> values;
};

SpareLists& spare_lists() {
  thread_local SpareLists lists;
  return lists;
}

template <class T>
void take_spare(std::vector<std::vector<T>>& spares, std::vector<T>& list) {
  if (spares.empty()) return;
  list = std::move(spares.back());
  spares.pop_back();
}

template <class T>
void give_spare(std::vector<std::vector<T>>& spares, std::vector<T>& list) {
  if (list.capacity() == 0 || list.capacity() > kSpareEntries || spares.size() >= kSpareLists)
    return;
  spares.push_back(std::move(list));
}

// The point of the R × C window from row u_start, column v_start of a grid
// whose rows all reach past it. The terms are fixed_window_sums's, over the
// same rows in the same order, each component summed alike: every product
// of the two basis values formed first, each coordinate times it added to
// a sum that starts at zero. Only the components of a control point go two
// at a time (the same multiplications and additions, each rounded alone),
// and the checks of each row are left to the caller, made once per grid.
// So the point is the surface's own bit for bit.
template <std::size_t R, std::size_t C, ControlPoint P>
Point3 whole_window_point(const void* grid, std::size_t u_start, std::size_t v_start,
                          const double* a, const double* b) {
  static_assert(std::is_same_v<P, Vector4> || std::is_same_v<P, Point3>);
  const std::vector<P>* window =
      static_cast<const std::vector<std::vector<P>>*>(grid)->data() + u_start;
  Pair xy = {0.0, 0.0}, zw = {0.0, 0.0};
  double z = 0.0;
#pragma GCC unroll 4
  for (std::size_t r = 0; r < R; ++r) {
    const P* row = window[r].data() + v_start;
    const double ar = a[r];
#pragma GCC unroll 4
    for (std::size_t c = 0; c < C; ++c) {
      const double k = ar * b[c];
      Pair head;
      std::memcpy(&head, &row[c], sizeof head);
      xy += head * k;
      if constexpr (std::is_same_v<P, Vector4>) {
        Pair tail;
        std::memcpy(&tail, reinterpret_cast<const char*>(&row[c]) + sizeof head, sizeof tail);
        zw += tail * k;
      } else {
        z += row[c].z * k;
      }
    }
  }
  if constexpr (std::is_same_v<P, Vector4>)
    return core::to_point(Vector4(xy[0], xy[1], zw[0], zw[1]));
  else
    return Point3(xy[0], xy[1], z);
}

template <ControlPoint P, std::size_t R>
auto whole_window_of_rows(std::size_t q) {
  using Function = Point3 (*)(const void*, std::size_t, std::size_t, const double*, const double*);
  if (q == 1) return static_cast<Function>(whole_window_point<R, 2, P>);
  if (q == 2) return static_cast<Function>(whole_window_point<R, 3, P>);
  return static_cast<Function>(whole_window_point<R, 4, P>);
}

}  // namespace

SurfaceGridCounts evaluate_surface_grid(const Surface& surface, std::span<const double> us,
                                        std::span<const double> vs, std::span<Point3> points,
                                        std::span<Vector3> normals) {
  const std::size_t nu = us.size(), nv = vs.size();
  if (nv != 0 && nu > std::numeric_limits<std::size_t>::max() / nv)
    base::panic("a surface grid of " + std::to_string(nu) + " × " + std::to_string(nv) +
                " nodes cannot be counted");
  const std::size_t n = nu * nv;
  if (points.size() < n || normals.size() < n)
    base::panic("a surface grid of " + std::to_string(n) + " nodes needs room for as many points (" +
                std::to_string(points.size()) + ") and normals (" + std::to_string(normals.size()) +
                ")");
  SurfaceGridCounts counts;
  if (n == 0) return counts;
  bool done = false;
  if (const auto* nurbs = std::get_if<NurbsSurface>(&surface.kind))
    done = grid_of_nurbs(*nurbs, us, vs, points, normals, counts);
  else if (const auto* bspline = std::get_if<BsplineSurface<Point3>>(&surface.kind))
    done = grid_of_bspline(*bspline, us, vs, points, normals, counts);
  else if (const auto* sphere = std::get_if<SphericalSurface>(&surface.kind))
    done = grid_of_sphere(*sphere, us, vs, points, normals, counts);
  if (done) return counts;
  for (std::size_t i = 0; i < nu; ++i)
    for (std::size_t j = 0; j < nv; ++j) {
      points[i * nv + j] = surface.evaluate(us[i], vs[j]);
      normals[i * nv + j] = normal(surface, us[i], vs[j]);
    }
  counts.single_nodes += n;
  return counts;
}

SurfaceGridPoints::SurfaceGridPoints(const NurbsSurface& surface, std::span<const double> us,
                                     std::span<const double> vs)
    : surface_(&surface), us_(us), vs_(vs) {
  by_windows_ = windows_apply(surface.non_rationalized());
  if (by_windows_) {
    set_degrees(surface.u_degree(), surface.v_degree());
    set_whole_windows(surface.non_rationalized());
  }
}

SurfaceGridPoints::SurfaceGridPoints(const BsplineSurface<Point3>& surface,
                                     std::span<const double> us, std::span<const double> vs)
    : surface_(&surface), us_(us), vs_(vs) {
  by_windows_ = windows_apply(surface);
  if (by_windows_) {
    set_degrees(surface.u_degree(), surface.v_degree());
    set_whole_windows(surface);
  }
}

template <class Spline>
void SurfaceGridPoints::set_whole_windows(const Spline& surface) {
  using P = std::decay_t<decltype(surface.control_points()[0][0])>;
  const auto& grid = surface.control_points();
  const std::size_t p = u_.degree, q = v_.degree;
  if (p < 1 || p > 3 || q < 1 || q > 3 || !rows_equally_long(grid)) return;
  grid_ = &grid;
  rows_ = grid.size();
  row_length_ = grid.front().size();
  u_knots_ = &surface.u_knot_vec();
  v_knots_ = &surface.v_knot_vec();
  if (p == 1) whole_window_ = whole_window_of_rows<P, 2>(q);
  if (p == 2) whole_window_ = whole_window_of_rows<P, 3>(q);
  if (p == 3) whole_window_ = whole_window_of_rows<P, 4>(q);
}

void SurfaceGridPoints::set_degrees(std::size_t u_degree, std::size_t v_degree) {
  u_ = {u_degree, 0, 0};
  v_ = {v_degree, us_.size(), us_.size() * (u_degree + 1)};
}

SurfaceGridPoints::~SurfaceGridPoints() {
  SpareLists& spares = spare_lists();
  give_spare(spares.spans, spans_);
  give_spare(spares.values, values_);
}

bool SurfaceGridPoints::window(const KnotVec& knots, const Windows& w, std::span<const double> ts,
                               std::size_t k) {
  if (spans_.empty()) {
    SpareLists& spares = spare_lists();
    take_spare(spares.spans, spans_);
    take_spare(spares.values, values_);
    spans_.assign(us_.size() + vs_.size(), {kUnknown, 0});
    values_.assign(v_.offset + vs_.size() * (v_.degree + 1), 0.0);
  }
  std::array<std::size_t, 2>& span = spans_[w.first + k];
  if (span[0] != kUnknown) return true;
  // Degrees 1 and 2 take the written-out window, try_point_basis's values
  // bit for bit, where it answers.
  double* values = values_.data() + w.offset + k * (w.degree + 1);
  const auto low = [&]<std::size_t P>() {
    double low_values[P + 1];
    std::size_t start = 0;
    if (!knots.template try_low_point_basis<P>(ts[k], low_values, start)) return false;
    std::copy_n(low_values, P + 1, values);
    span = {start, P + 1};
    return true;
  };
  if (w.degree == 1 && low.template operator()<1>()) return true;
  if (w.degree == 2 && low.template operator()<2>()) return true;
  PointBasis basis;
  if (!knots.try_point_basis(w.degree, ts[k], basis).has_value()) return false;
  const std::span<const double> basis_values = basis.values();
  std::copy(basis_values.begin(), basis_values.end(), values);
  span = {basis.start, basis.size()};
  return true;
}

Point3 SurfaceGridPoints::checked_point(std::size_t i, std::size_t j) {
  if (i >= us_.size() || j >= vs_.size())
    base::panic("grid node (" + std::to_string(i) + ", " + std::to_string(j) +
                ") is outside a grid of " + std::to_string(us_.size()) + " × " +
                std::to_string(vs_.size()) + " nodes");
  // point() has already tried the whole windows for this node: asking again
  // would fail the same way.
  return std::visit(
      [&](const auto* s) -> Point3 {
        // Most nodes lie on lines whose windows are known: those are read
        // without a call.
        const auto ready = [this](const KnotVec& knots, const Windows& w,
                                  std::span<const double> ts, std::size_t k) {
          return known(w, k) || window(knots, w, ts, k);
        };
        if (by_windows_ && ready(s->u_knot_vec(), u_, us_, i) &&
            ready(s->v_knot_vec(), v_, vs_, j)) {
          const double* a = values_.data() + u_.offset + i * (u_.degree + 1);
          const double* b = values_.data() + v_.offset + j * (v_.degree + 1);
          const auto [u_start, u_width] = spans_[u_.first + i];
          const auto [v_start, v_width] = spans_[v_.first + j];
          using S = std::decay_t<decltype(*s)>;
          using V = std::decay_t<decltype(coordinates(s->control_points()[0][0]))>;
          // The same sum, unrolled over a whole window of degrees 1 … 3.
          const double* as[1] = {a};
          const double* bs[1] = {b};
          V sums[1];
          const auto& grid = s->control_points();
          const std::size_t rows = std::min(u_width, grid.size() - std::min(u_start, grid.size()));
          const V sum =
              bspline_surface_detail::try_fixed_window_sums<1>(grid, u_.degree, v_.degree,
                                                               u_start, rows, v_start,
                                                               v_width, as, bs, sums)
                  ? sums[0]
                  : window_sum(grid, u_start, u_width, a, v_start, v_width, b);
          if constexpr (std::is_same_v<S, NurbsSurface>)
            return core::to_point(sum);
          else
            return from_coordinates<Point3>(sum);
        }
        return s->evaluate(us_[i], vs_[j]);
      },
      surface_);
}

}  // namespace vantorel::kernel::geometry
