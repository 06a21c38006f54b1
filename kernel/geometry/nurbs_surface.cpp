// Rational surfaces. A = homogeneous value, W = its weight (fourth
// component), S = A/W the surface point; subscripts u, v are partial
// derivatives. The presearch samples a 51 × 51 grid; when both directions
// have a range the basis windows are evaluated once per grid line (102
// evaluations instead of 5 202, and none for a table the thread made for
// the same knots and box) and combined by the same double sum that
// homogeneous_derivative uses, so both paths give the same samples.
// The grid's points depend only on the surface and the box, so the sampled
// grids are kept in a process-wide store keyed by the surface's content and
// the box; every search after the first only measures distances.
#include "kernel/geometry/nurbs_surface.hpp"

#include <xxhash.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "base/checked.hpp"
#include "kernel/geometry/presearch_counter.hpp"
#include "kernel/geometry/surface_search_impl.hpp"
#include "kernel/geometry/testing/presearch_test_support.hpp"

namespace vantorel::kernel::geometry {
namespace {

constexpr std::size_t kPresearchDivisions = 50;

double grid_value(std::size_t i, double lo, double hi) {
  const double r = static_cast<double>(i) / static_cast<double>(kPresearchDivisions);
  return r * hi + (1.0 - r) * lo;
}

Vector4 double_sum(const std::vector<std::vector<Vector4>>& grid, const BasisFunctions& nu,
                   const BasisFunctions& mv) {
  // sum += P·(N_i·M_j) term by term in the same order, written out per
  // component (contraction is off, so each product and sum rounds as the
  // vector operators round it).
  const std::span<const double> u_values = nu.values();
  const std::span<const double> v_values = mv.values();
  const std::size_t rows = nu.start < grid.size() ? std::min(u_values.size(), grid.size() - nu.start) : 0;
  double x = 0.0, y = 0.0, z = 0.0, w = 0.0;
  for (std::size_t i = 0; i < rows; ++i) {
    const std::vector<Vector4>& row = grid[nu.start + i];
    const std::size_t columns = mv.start < row.size() ? std::min(v_values.size(), row.size() - mv.start) : 0;
    const Vector4* c = row.data() + mv.start;
    for (std::size_t j = 0; j < columns; ++j) {
      const double b = u_values[i] * v_values[j];
      x += c[j].x * b;
      y += c[j].y * b;
      z += c[j].z * b;
      w += c[j].w * b;
    }
  }
  return Vector4(x, y, z, w);
}

// Two lanes of doubles: each lane's product and sum round as a scalar one
// does, so (x, y) and (z, w) summed in pairs give double_sum's values.
using Lanes = double __attribute__((vector_size(2 * sizeof(double))));

// double_sum of one node of a grid whose rows are all as long, with the
// window's size fixed at compile time so that the two loops unroll:
// `rows[i] + column` are the window's control points of row i, the same
// products and sums in the same order as double_sum, two components at a
// time.
template <std::size_t R, std::size_t C>
[[gnu::always_inline]] inline Vector4 window_sum(const Vector4* const* rows, std::size_t column, const double* u,
                                                 const double* v) {
  static_assert(sizeof(Vector4) == 2 * sizeof(Lanes));
  Lanes xy = {0.0, 0.0}, zw = {0.0, 0.0};
#pragma GCC unroll 4
  for (std::size_t i = 0; i < R; ++i) {
    const Vector4* c = rows[i] + column;
#pragma GCC unroll 4
    for (std::size_t j = 0; j < C; ++j) {
      const double b = u[i] * v[j];
      const Lanes bb = {b, b};
      const auto* bytes = reinterpret_cast<const unsigned char*>(c + j);
      Lanes cxy, czw;
      std::memcpy(&cxy, bytes, sizeof cxy);
      std::memcpy(&czw, bytes + sizeof cxy, sizeof czw);
      xy += cxy * bb;
      zw += czw * bb;
    }
  }
  return Vector4(xy[0], xy[1], zw[0], zw[1]);
}

using WindowSum = Vector4 (*)(const Vector4* const*, std::size_t, const double*, const double*);

// Windows of up to 4 × 4 terms (degrees up to 3) have their own sums.
constexpr std::size_t kUnrolledWindow = 4;

template <std::size_t... I>
constexpr std::array<WindowSum, sizeof...(I)> window_sums(std::index_sequence<I...>) {
  return {&window_sum<I / kUnrolledWindow + 1, I % kUnrolledWindow + 1>...};
}

constexpr std::array<WindowSum, kUnrolledWindow * kUnrolledWindow> kWindowSums =
    window_sums(std::make_index_sequence<kUnrolledWindow * kUnrolledWindow>{});

// One grid line of nodes whose windows are all R × C: the same window_sum
// for each node, inlined into one loop instead of called through the table
// node by node. `v[j]` and `v_starts[j]` are node j's v window.
template <std::size_t R, std::size_t C>
void window_row(const Vector4* const* rows, const std::size_t* v_starts, const double* u,
                const double* const* v, std::size_t nodes, Point3* out) {
  for (std::size_t j = 0; j < nodes; ++j) out[j] = core::to_point(window_sum<R, C>(rows, v_starts[j], u, v[j]));
}

using WindowRow = void (*)(const Vector4* const*, const std::size_t*, const double*, const double* const*,
                           std::size_t, Point3*);

template <std::size_t... I>
constexpr std::array<WindowRow, sizeof...(I)> window_rows(std::index_sequence<I...>) {
  return {&window_row<I / kUnrolledWindow + 1, I % kUnrolledWindow + 1>...};
}

constexpr std::array<WindowRow, kUnrolledWindow * kUnrolledWindow> kWindowRows =
    window_rows(std::make_index_sequence<kUnrolledWindow * kUnrolledWindow>{});

}  // namespace

GeometryResult<NurbsSurface> NurbsSurface::try_new(
    KnotVec u_knots, KnotVec v_knots, std::vector<std::vector<Vector4>> control_points) {
  GeometryResult<BsplineSurface<Vector4>> surface = BsplineSurface<Vector4>::try_new(
      std::move(u_knots), std::move(v_knots), std::move(control_points));
  if (!surface.has_value()) return base::Err(surface.error());
  return NurbsSurface(std::move(surface).value());
}

Point3 NurbsSurface::evaluate(double u, double v) const {
  return core::to_point(surface_.evaluate(u, v));
}

SurfaceFirstDerivatives<Vector3> NurbsSurface::first_derivatives(double u, double v) const {
  Vector4 d[4];
  unwrap_or_panic(surface_.try_evaluate_derivatives(1, u, v, d));
  const Vector4& a = d[0];
  const Vector4& au = d[2];
  const Vector4& av = d[1];
  const double w = a.w;
  const Vector3 s = a.truncate() / w;
  return {s, (au.truncate() - s * au.w) / w, (av.truncate() - s * av.w) / w};
}

SurfaceSecondDerivatives NurbsSurface::second_derivatives(double u, double v) const {
  Vector4 d[9];  // d[m·3 + n] = A_(m, n)
  unwrap_or_panic(surface_.try_evaluate_derivatives(2, u, v, d));
  const Vector4& a = d[0];
  const Vector4& au = d[3];
  const Vector4& av = d[1];
  const Vector4& auu = d[6];
  const Vector4& auv = d[4];
  const Vector4& avv = d[2];
  const double w = a.w;
  const Vector3 s = a.truncate() / w;
  const Vector3 su = (au.truncate() - s * au.w) / w;
  const Vector3 sv = (av.truncate() - s * av.w) / w;
  const Vector3 suu = (auu.truncate() - su * (2.0 * au.w) - s * auu.w) / w;
  const Vector3 suv = (auv.truncate() - sv * au.w - su * av.w - s * auv.w) / w;
  const Vector3 svv = (avv.truncate() - sv * (2.0 * av.w) - s * avv.w) / w;
  return SurfaceSecondDerivatives{Point3::from_vec(s), su, sv, suu, suv, svv};
}

namespace {

// ---- the store of sampled presearch grids

// The basis windows of one direction at the presearch's 51 grid values of
// [lo, hi]: a function of the degree, the knots and the two bounds alone.
// The patches of one body often share their knots and boxes (the faces of a
// hundred equal cylinders), so each thread keeps the tables it made last,
// matched by the bits of all four; knot vectors longer than
// kMaxRememberedKnots are not kept, which bounds the memory at eight tables
// of about 16 KB per thread. A table is kept only once it is whole.
constexpr std::size_t kRememberedBasisTables = 8;
constexpr std::size_t kMaxRememberedKnots = 64;

struct BasisTable {
  std::size_t degree = 0;
  std::vector<double> knots;
  double lo = 0.0, hi = 0.0;
  std::vector<BasisFunctions> bases;  // empty while the slot is unused
};

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

std::vector<BasisFunctions> grid_line_bases(const KnotVec& knots, std::size_t degree, double lo, double hi) {
  std::vector<BasisFunctions> bases;
  bases.reserve(kPresearchDivisions + 1);
  for (std::size_t i = 0; i <= kPresearchDivisions; ++i)
    bases.push_back(knots.basis_functions(degree, 0, grid_value(i, lo, hi)));
  return bases;
}

struct BasisTables {
  std::array<BasisTable, kRememberedBasisTables> entries;
  std::size_t next = 0;
};

BasisTables& basis_tables() {
  thread_local BasisTables tables;
  return tables;
}

const std::vector<BasisFunctions>& remembered_bases(const KnotVec& knots, std::size_t degree, double lo, double hi,
                                                    std::vector<BasisFunctions>& scratch) {
  const std::vector<double>& k = knots.as_slice();
  if (k.size() > kMaxRememberedKnots) {
    scratch = grid_line_bases(knots, degree, lo, hi);
    return scratch;
  }
  BasisTables& tables = basis_tables();
  for (const BasisTable& t : tables.entries)
    if (!t.bases.empty() && t.degree == degree && same_bits(t.lo, lo) && same_bits(t.hi, hi) &&
        same_bits(t.knots, k))
      return t.bases;
  std::vector<BasisFunctions> bases = grid_line_bases(knots, degree, lo, hi);
  BasisTable& slot = tables.entries[tables.next];
  tables.next = (tables.next + 1) % kRememberedBasisTables;
  slot = BasisTable{degree, k, lo, hi, std::move(bases)};
  return slot.bases;
}

std::vector<Point3> sample_presearch_grid(const NurbsSurface& s, double u_min, double u_max,
                                          double v_min, double v_max) {
  const KnotVec& u_knots = s.u_knot_vec();
  const KnotVec& v_knots = s.v_knot_vec();
  const bool both_ranges = !u_knots.empty() && !v_knots.empty() &&
                           u_knots.front() != u_knots.back() && v_knots.front() != v_knots.back();
  constexpr std::size_t n = kPresearchDivisions + 1;
  std::vector<Point3> points;
  points.reserve(kPresearchGridEvaluations);
  if (both_ranges) {
    const std::size_t p = s.u_degree();
    const std::size_t q = s.v_degree();
    // The u table is copied out: finding the v table may replace its slot.
    std::vector<BasisFunctions> u_scratch, v_scratch;
    const std::vector<BasisFunctions> u_bases = remembered_bases(u_knots, p, u_min, u_max, u_scratch);
    const std::vector<BasisFunctions>& v_bases = remembered_bases(v_knots, q, v_min, v_max, v_scratch);
    const std::vector<std::vector<Vector4>>& grid = s.control_points();
    const std::size_t n_v = grid.empty() ? 0 : grid.front().size();
    const bool rectangular = std::all_of(grid.begin(), grid.end(),
                                         [&](const std::vector<Vector4>& row) { return row.size() == n_v; });
    // Each column's window: its first control point and its width, found
    // once per grid line; a window wider than the unrolled sums (or a grid
    // whose rows differ) takes double_sum.
    std::array<std::size_t, n> v_starts, v_widths;
    std::array<const double*, n> v_values;
    for (std::size_t j = 0; j < n; ++j) {
      const BasisFunctions& mv = v_bases[j];
      v_starts[j] = mv.start;
      v_widths[j] = mv.start < n_v ? std::min(mv.size(), n_v - mv.start) : 0;
      v_values[j] = mv.values().data();
    }
    const bool one_width = std::all_of(v_widths.begin(), v_widths.end(),
                                       [&](std::size_t w) { return w == v_widths.front(); });
    for (std::size_t i = 0; i < n; ++i) {
      const BasisFunctions& u_basis = u_bases[i];
      const std::size_t height =
          u_basis.start < grid.size() ? std::min(u_basis.size(), grid.size() - u_basis.start) : 0;
      std::array<const Vector4*, kUnrolledWindow> rows{};
      const bool unrolled = rectangular && height >= 1 && height <= kUnrolledWindow;
      if (unrolled)
        for (std::size_t k = 0; k < height; ++k) rows[k] = grid[u_basis.start + k].data();
      const std::size_t width = v_widths.front();
      if (unrolled && one_width && width >= 1 && width <= kUnrolledWindow) {
        points.resize(points.size() + n);
        kWindowRows[(height - 1) * kUnrolledWindow + (width - 1)](rows.data(), v_starts.data(),
                                                                  u_basis.values().data(), v_values.data(), n,
                                                                  points.data() + points.size() - n);
        continue;
      }
      for (std::size_t j = 0; j < n; ++j) {
        const std::size_t w = v_widths[j];
        if (unrolled && w >= 1 && w <= kUnrolledWindow) {
          const WindowSum sum = kWindowSums[(height - 1) * kUnrolledWindow + (w - 1)];
          points.push_back(core::to_point(sum(rows.data(), v_starts[j], u_basis.values().data(), v_values[j])));
        } else {
          points.push_back(core::to_point(double_sum(grid, u_basis, v_bases[j])));
        }
      }
    }
    return points;
  }
  for (std::size_t i = 0; i <= kPresearchDivisions; ++i) {
    const double u = grid_value(i, u_min, u_max);
    for (std::size_t j = 0; j <= kPresearchDivisions; ++j)
      points.push_back(
          core::to_point(s.homogeneous_derivative(0, 0, u, grid_value(j, v_min, v_max))));
  }
  return points;
}

using GridBox = std::array<double, 4>;  // u_min, u_max, v_min, v_max

// The boxes nest three deep: a region of 3 × 3 blocks, a block of 6 × 6
// nodes, a cell of 3 × 3 nodes (two cells per block side; the last block
// row and column, three nodes wide, are one cell). A search reads the nine
// region bounds, then the blocks of the regions it cannot skip, then the
// cells of the blocks it cannot skip: on a curved patch a block's box is
// loose, and most of the nodes of a block within reach lie in cells that
// are not.
constexpr std::size_t kBlockSide = 6;
constexpr std::size_t kBlocksPerSide = (kPresearchDivisions + kBlockSide) / kBlockSide;
constexpr std::size_t kCellSide = 3;
constexpr std::size_t kCellsPerSide = (kPresearchDivisions + kCellSide) / kCellSide;
constexpr std::size_t kRegionSide = 3;  // in blocks
constexpr std::size_t kRegionsPerSide = (kBlocksPerSide + kRegionSide - 1) / kRegionSide;
static_assert(kBlockSide == 2 * kCellSide && kRegionsPerSide <= kRegionSide);

// A block of grid nodes, rows [i0, i1) × columns [j0, j1), and the box of
// their points; a block holding a point that is not finite has no box.
struct GridBlock {
  std::size_t i0, i1, j0, j1;
  Point3 lo, hi;
  bool finite = true;
};

// The grid points of one box, u outer and v inner, with the geometry they
// were sampled from: an entry answers only a surface equal to it.
struct PresearchGrid {
  GridBox box;
  BsplineSurface<Vector4> sampled;
  std::vector<Point3> points;
  std::vector<GridBlock> blocks;   // kBlocksPerSide², row by row
  std::vector<GridBlock> cells;    // kCellsPerSide², row by row
  std::vector<GridBlock> regions;  // kRegionsPerSide², row by row
};

// Plain comparisons: where every point is finite they give the box exactly
// (a zero's sign aside, which no bound depends on); elsewhere the part has
// no box and its corners are never read.
Point3 lower(const Point3& a, const Point3& b) {
  return Point3(b.x < a.x ? b.x : a.x, b.y < a.y ? b.y : a.y, b.z < a.z ? b.z : a.z);
}
Point3 upper(const Point3& a, const Point3& b) {
  return Point3(b.x > a.x ? b.x : a.x, b.y > a.y ? b.y : a.y, b.z > a.z ? b.z : a.z);
}

// Every cell is kCellSide × kCellSide nodes (the grid side is a multiple of
// it), so the loops over a cell have fixed bounds; x and y are compared two
// lanes at a time, each lane as lower and upper compare.
static_assert((kPresearchDivisions + 1) % kCellSide == 0);

std::vector<GridBlock> grid_cells(const std::vector<Point3>& points) {
  constexpr std::size_t n = kPresearchDivisions + 1;
  std::vector<GridBlock> cells;
  cells.reserve(kCellsPerSide * kCellsPerSide);
  for (std::size_t i0 = 0; i0 < n; i0 += kCellSide)
    for (std::size_t j0 = 0; j0 < n; j0 += kCellSide) {
      const Point3& first = points[i0 * n + j0];
      Lanes lo_xy = {first.x, first.y}, hi_xy = lo_xy;
      double lo_z = first.z, hi_z = first.z;
      // The sum of every coordinate's x − x: x − x is 0 exactly for a finite
      // x and NaN otherwise, so the sum is 0 exactly when all are finite.
      Lanes off_xy = {0.0, 0.0};
      double off_z = 0.0;
      for (std::size_t i = i0; i < i0 + kCellSide; ++i)
        for (std::size_t j = j0; j < j0 + kCellSide; ++j) {
          const Point3& q = points[i * n + j];
          const Lanes q_xy = {q.x, q.y};
          off_xy += q_xy - q_xy;
          off_z += q.z - q.z;
          lo_xy = q_xy < lo_xy ? q_xy : lo_xy;
          hi_xy = q_xy > hi_xy ? q_xy : hi_xy;
          lo_z = q.z < lo_z ? q.z : lo_z;
          hi_z = q.z > hi_z ? q.z : hi_z;
        }
      const bool all_finite = off_xy[0] + off_xy[1] + off_z == 0.0;
      cells.push_back(GridBlock{i0, i0 + kCellSide, j0, j0 + kCellSide, Point3(lo_xy[0], lo_xy[1], lo_z),
                                Point3(hi_xy[0], hi_xy[1], hi_z), all_finite});
    }
  return cells;
}

// The parts of the next level up, each the union of `ratio` × `ratio` parts
// of `fine` (`fine_side` per row): their nodes and the box of their boxes,
// none where one of them has none.
std::vector<GridBlock> coarser_parts(const std::vector<GridBlock>& fine, std::size_t fine_side,
                                     std::size_t ratio) {
  const std::size_t side = (fine_side + ratio - 1) / ratio;
  std::vector<GridBlock> parts;
  parts.reserve(side * side);
  for (std::size_t pi = 0; pi < side; ++pi)
    for (std::size_t pj = 0; pj < side; ++pj) {
      GridBlock r = fine[pi * ratio * fine_side + pj * ratio];
      for (std::size_t i = pi * ratio; i < std::min((pi + 1) * ratio, fine_side); ++i)
        for (std::size_t j = pj * ratio; j < std::min((pj + 1) * ratio, fine_side); ++j) {
          const GridBlock& b = fine[i * fine_side + j];
          r.i1 = std::max(r.i1, b.i1);
          r.j1 = std::max(r.j1, b.j1);
          r.finite = r.finite && b.finite;
          r.lo = lower(r.lo, b.lo);
          r.hi = upper(r.hi, b.hi);
        }
      parts.push_back(r);
    }
  return parts;
}

// A bound no node of the block goes below, in the same arithmetic as the
// node's own score: per axis the offset to the box is never larger than the
// offset to a point inside it (rounding is monotonic), and squares and
// sums keep that order. NaN for a block without a box, which is always
// searched.
double block_bound(const GridBlock& b, const Point3& p) {
  if (!b.finite) return std::numeric_limits<double>::quiet_NaN();
  const Point3 c(std::clamp(p.x, b.lo.x, b.hi.x), std::clamp(p.y, b.lo.y, b.hi.y),
                 std::clamp(p.z, b.lo.z, b.hi.z));
  return core::distance2(c, p);
}

// Bit patterns, so -0 and 0 differ and a NaN bound never matches.
bool same_box(const GridBox& a, const GridBox& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Whether a grid sampled from `sampled` answers for `s`: the same knots and
// control points bit for bit, which sample the same grid (a -0 where the
// grid's surface had 0 only costs a new sampling).
static_assert(sizeof(Vector4) == 4 * sizeof(double));
bool same_geometry(const BsplineSurface<Vector4>& sampled, const NurbsSurface& s) {
  if (!same_bits(sampled.u_knot_vec().as_slice(), s.u_knot_vec().as_slice()) ||
      !same_bits(sampled.v_knot_vec().as_slice(), s.v_knot_vec().as_slice()))
    return false;
  const std::vector<std::vector<Vector4>>& a = sampled.control_points();
  const std::vector<std::vector<Vector4>>& b = s.control_points();
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].size() != b[i].size() ||
        (!a[i].empty() && std::memcmp(a[i].data(), b[i].data(), a[i].size() * sizeof(Vector4)) != 0))
      return false;
  return true;
}

// One pass of XXH3 over the box, the degrees, and each knot vector and
// control row after its length, laid out in one buffer: a streaming state
// would cost an allocation and an update per part on every search that
// misses the thread's recent grids.
std::uint64_t content_hash(const NurbsSurface& s, const GridBox& box) {
  const std::vector<std::vector<Vector4>>& rows = s.control_points();
  const std::vector<double>& u_knots = s.u_knot_vec().as_slice();
  const std::vector<double>& v_knots = s.v_knot_vec().as_slice();
  std::size_t size = sizeof box + 2 * sizeof(std::size_t) + 2 * sizeof(std::size_t) +
                     (u_knots.size() + v_knots.size()) * sizeof(double);
  for (const std::vector<Vector4>& row : rows) size += sizeof(std::size_t) + row.size() * sizeof(Vector4);
  std::vector<unsigned char> bytes(size);
  unsigned char* at = bytes.data();
  const auto put = [&](const void* data, std::size_t n) {
    if (n != 0) std::memcpy(at, data, n);
    at += n;
  };
  put(box.data(), sizeof box);
  const std::array<std::size_t, 2> degrees{s.u_degree(), s.v_degree()};
  put(degrees.data(), sizeof degrees);
  for (const std::vector<double>* knots : {&u_knots, &v_knots}) {
    const std::size_t n = knots->size();
    put(&n, sizeof n);
    put(knots->data(), n * sizeof(double));
  }
  for (const std::vector<Vector4>& row : rows) {
    const std::size_t n = row.size();
    put(&n, sizeof n);
    put(row.data(), n * sizeof(Vector4));  // four doubles each, no padding
  }
  return XXH3_64bits(bytes.data(), bytes.size());
}

// Grids of about 61 KB each: 16 shards of 64 keep the surfaces of a few
// hundred faces (an operand pair and its normalized copies) at about 64 MB.
constexpr std::size_t kGridShards = 16;
constexpr std::size_t kGridsPerShard = 64;

class PresearchGridStore {
 public:
  std::shared_ptr<const PresearchGrid> find(std::uint64_t hash, const NurbsSurface& s,
                                            const GridBox& box) {
    Shard& shard = shards_[hash % kGridShards];
    const std::lock_guard lock(shard.mutex);
    for (Entry& e : shard.entries)
      if (e.hash == hash && same_box(e.grid->box, box) && same_geometry(e.grid->sampled, s)) {
        e.last_use = ++shard.clock;
        return e.grid;
      }
    return nullptr;
  }

  void keep(std::uint64_t hash, std::shared_ptr<const PresearchGrid> grid) {
    Shard& shard = shards_[hash % kGridShards];
    const std::lock_guard lock(shard.mutex);
    if (shard.entries.size() >= kGridsPerShard) {
      auto oldest = std::min_element(shard.entries.begin(), shard.entries.end(),
                                     [](const Entry& a, const Entry& b) { return a.last_use < b.last_use; });
      shard.entries.erase(oldest);
    }
    shard.entries.push_back({hash, ++shard.clock, std::move(grid)});
  }

  void clear() {
    for (Shard& shard : shards_) {
      std::vector<Entry> dropped;  // released after the lock
      const std::lock_guard lock(shard.mutex);
      dropped.swap(shard.entries);
    }
  }

  std::size_t size() {
    std::size_t n = 0;
    for (Shard& shard : shards_) {
      const std::lock_guard lock(shard.mutex);
      n += shard.entries.size();
    }
    return n;
  }

 private:
  struct Entry {
    std::uint64_t hash;
    std::uint64_t last_use;
    std::shared_ptr<const PresearchGrid> grid;
  };
  struct Shard {
    std::mutex mutex;
    std::uint64_t clock = 0;
    std::vector<Entry> entries;
  };
  std::array<Shard, kGridShards> shards_;
};

PresearchGridStore& presearch_grid_store() {
  static PresearchGridStore store;
  return store;
}

std::shared_ptr<const PresearchGrid> stored_presearch_grid(const NurbsSurface& s, const GridBox& box) {
  const std::uint64_t hash = content_hash(s, box);
  if (auto grid = presearch_grid_store().find(hash, s, box)) return grid;
  // A sampling that stops (a knot vector too short) keeps nothing.
  std::vector<Point3> points = sample_presearch_grid(s, box[0], box[1], box[2], box[3]);
  std::vector<GridBlock> cells = grid_cells(points);
  std::vector<GridBlock> blocks = coarser_parts(cells, kCellsPerSide, kBlockSide / kCellSide);
  std::vector<GridBlock> regions = coarser_parts(blocks, kBlocksPerSide, kRegionSide);
  auto grid = std::make_shared<const PresearchGrid>(PresearchGrid{box, s.non_rationalized(), std::move(points),
                                                                  std::move(blocks), std::move(cells),
                                                                  std::move(regions)});
  presearch_grid_store().keep(hash, grid);
  return grid;
}

// The points of one curve are searched one after another on the same two
// surfaces, so each thread remembers the grids it used last by surface
// address, and on each grid the node that answered last. An entry is used
// only while the surface still equals the geometry the grid was sampled
// from (an address can be reused, a surface can be changed in place); the
// remembered node only tightens the first bound of the search below, so it
// never changes which node answers. A temporary copy of each face's surface
// puts many surfaces at one address in turn, so an entry also keeps its
// surface's first control point: a surface whose first control point has
// other bits is another surface, told apart without comparing the whole
// geometry.
constexpr std::size_t kRecentGrids = 8;

struct RecentGrid {
  const NurbsSurface* surface = nullptr;
  Vector4 corner;
  std::shared_ptr<const PresearchGrid> grid;
  std::size_t last_node = 0;
  // The PresearchTrust scope under which the entry was last found to match
  // its surface (0: none).
  std::uint64_t trusted_scope = 0;
};

// The surfaces this thread's innermost PresearchTrust names, and that
// scope's number: every scope gets a new one, so an entry checked under a
// scope that has ended is never taken as checked again.
struct PresearchTrustState {
  std::array<const NurbsSurface*, 2> surfaces{};
  std::uint64_t scope = 0;
  std::uint64_t scopes_made = 0;
};
thread_local PresearchTrustState presearch_trust;

struct RecentGrids {
  std::array<RecentGrid, kRecentGrids> entries;
  std::size_t next = 0;
  std::uint64_t generation = 0;
};

// Raised by each release of the grids: a thread's recent grids of an
// earlier generation are let go at its next search.
std::atomic<std::uint64_t> presearch_generation{0};

// The first control point, zeros for a surface without one.
Vector4 first_control_point(const NurbsSurface& s) {
  const std::vector<std::vector<Vector4>>& grid = s.control_points();
  return grid.empty() || grid.front().empty() ? Vector4() : grid.front().front();
}

RecentGrid& recent_grid(const NurbsSurface& s, const GridBox& box) {
  thread_local RecentGrids recent;
  if (const std::uint64_t generation = presearch_generation.load(std::memory_order_relaxed);
      recent.generation != generation) {
    recent = RecentGrids{};
    recent.generation = generation;
  }
  const bool named = presearch_trust.surfaces[0] == &s || presearch_trust.surfaces[1] == &s;
  const std::uint64_t trusted = named ? presearch_trust.scope : std::uint64_t{0};
  if (trusted != 0)
    for (RecentGrid& e : recent.entries)
      if (e.surface == &s && e.grid && e.trusted_scope == trusted && same_box(e.grid->box, box))
        return e;
  const Vector4 corner = first_control_point(s);
  for (RecentGrid& e : recent.entries)
    if (e.surface == &s && e.grid && std::memcmp(&e.corner, &corner, sizeof corner) == 0 &&
        same_box(e.grid->box, box) && same_geometry(e.grid->sampled, s)) {
      e.trusted_scope = trusted;
      return e;
    }
  RecentGrid& slot = recent.entries[recent.next];
  recent.next = (recent.next + 1) % kRecentGrids;
  slot = RecentGrid{&s, corner, stored_presearch_grid(s, box), 0, trusted};
  return slot;
}

}  // namespace

void release_presearch_grids() {
  presearch_generation.fetch_add(1, std::memory_order_relaxed);
  presearch_grid_store().clear();
}

PresearchTrust::PresearchTrust(const NurbsSurface* first, const NurbsSurface* second)
    : outer_surfaces_(presearch_trust.surfaces), outer_scope_(presearch_trust.scope) {
  presearch_trust.surfaces = {first, second};
  presearch_trust.scope = first || second ? ++presearch_trust.scopes_made : 0;
}

PresearchTrust::~PresearchTrust() {
  presearch_trust.surfaces = outer_surfaces_;
  presearch_trust.scope = outer_scope_;
}

namespace testing {

std::vector<Point3> sampled_presearch_grid(const NurbsSurface& s, double u_min, double u_max, double v_min,
                                           double v_max) {
  return sample_presearch_grid(s, u_min, u_max, v_min, v_max);
}

std::size_t stored_presearch_grid_count() { return presearch_grid_store().size(); }

std::size_t remembered_basis_table_count() {
  const BasisTables& tables = basis_tables();
  return static_cast<std::size_t>(std::count_if(tables.entries.begin(), tables.entries.end(),
                                                [](const BasisTable& t) { return !t.bases.empty(); }));
}

}  // namespace testing

Point2 NurbsSurface::nearest_parameter_presearch(const Point3& point, double u_min, double u_max,
                                                 double v_min, double v_max) const {
  add_presearch_evaluations(kPresearchGridEvaluations);
  RecentGrid& recent = recent_grid(*this, {u_min, u_max, v_min, v_max});
  const PresearchGrid& grid = *recent.grid;
  // The answer of the plain scan (u outer, v inner, a later node only when
  // strictly nearer) is the node of least score and, among equal scores,
  // of least index; nodes whose score is not finite never answer. The
  // search starts from the node that answered last on this thread; then on
  // each level (regions, the blocks of a region, the cells of a block) it
  // enters the part of least bound first and every other part whose bound
  // does not exceed the best score so far. A skipped part holds no node
  // that could tie or beat the best score, so neither the order nor the
  // start changes which node answers.
  constexpr std::size_t n = kPresearchDivisions + 1;
  double best_score = std::numeric_limits<double>::infinity();
  std::size_t best_k = n * n;
  const auto measure = [&](std::size_t k) {
    const double score = core::distance2(grid.points[k], point);
    if (score < best_score || (score == best_score && k < best_k && best_k != n * n)) {
      best_score = score;
      best_k = k;
    }
  };
  // Up to kRegionSide² parts of one level, given by their boxes.
  const auto enter_nearest_first = [&](const std::vector<GridBlock>& boxes,
                                       std::span<const std::size_t> parts, const auto& enter) {
    std::array<double, kRegionSide * kRegionSide> bounds;
    std::size_t nearest = parts.size();
    for (std::size_t k = 0; k < parts.size(); ++k) {
      bounds[k] = block_bound(boxes[parts[k]], point);
      if (!std::isnan(bounds[k]) && (nearest == parts.size() || bounds[k] < bounds[nearest])) nearest = k;
    }
    if (nearest < parts.size()) enter(parts[nearest]);
    for (std::size_t k = 0; k < parts.size(); ++k)
      if (k != nearest && !(bounds[k] > best_score)) enter(parts[k]);
  };
  // The parts of the level below covering rows [i0, i1) × columns [j0, j1)
  // of a level with `side` parts per row.
  const auto parts_of = [](std::size_t i0, std::size_t i1, std::size_t j0, std::size_t j1,
                           std::size_t side, std::array<std::size_t, kRegionSide * kRegionSide>& out) {
    std::size_t m = 0;
    for (std::size_t i = i0; i < std::min(i1, side); ++i)
      for (std::size_t j = j0; j < std::min(j1, side); ++j) out[m++] = i * side + j;
    return m;
  };
  const auto enter_cell = [&](std::size_t c) {
    const GridBlock& cell = grid.cells[c];
    for (std::size_t i = cell.i0; i < cell.i1; ++i)
      for (std::size_t j = cell.j0; j < cell.j1; ++j) measure(i * n + j);
  };
  const auto enter_block = [&](std::size_t b) {
    const std::size_t bi = b / kBlocksPerSide, bj = b % kBlocksPerSide;
    std::array<std::size_t, kRegionSide * kRegionSide> cells;
    const std::size_t m = parts_of(2 * bi, 2 * bi + 2, 2 * bj, 2 * bj + 2, kCellsPerSide, cells);
    enter_nearest_first(grid.cells, std::span<const std::size_t>(cells.data(), m), enter_cell);
  };
  const auto enter_region = [&](std::size_t r) {
    const std::size_t ri = r / kRegionsPerSide, rj = r % kRegionsPerSide;
    std::array<std::size_t, kRegionSide * kRegionSide> blocks;
    const std::size_t m = parts_of(ri * kRegionSide, (ri + 1) * kRegionSide, rj * kRegionSide,
                                   (rj + 1) * kRegionSide, kBlocksPerSide, blocks);
    enter_nearest_first(grid.blocks, std::span<const std::size_t>(blocks.data(), m), enter_block);
  };
  if (recent.last_node < grid.points.size()) measure(recent.last_node);
  std::array<std::size_t, kRegionSide * kRegionSide> regions;
  const std::size_t m = parts_of(0, kRegionsPerSide, 0, kRegionsPerSide, kRegionsPerSide, regions);
  enter_nearest_first(grid.regions, std::span<const std::size_t>(regions.data(), m), enter_region);
  if (best_k == n * n) return Point2(0.0, 0.0);
  recent.last_node = best_k;
  return Point2(grid_value(best_k / n, u_min, u_max), grid_value(best_k % n, v_min, v_max));
}

std::optional<Point2> NurbsSurface::search_nearest_parameter(const Point3& point,
                                                             const Point2& start,
                                                             std::size_t trials) const {
  return surface_search_detail::newton_foot_point(
      [this](double u, double v) { return second_derivatives(u, v); }, point, start, trials);
}

NurbsCurve<Vector4> NurbsSurface::row_curve(std::size_t i) const {
  return NurbsCurve<Vector4>::new_unchecked(v_knot_vec(),
                                            base::checked_at(control_points(), i));
}

NurbsCurve<Vector4> NurbsSurface::column_curve(std::size_t j) const {
  std::vector<Vector4> column;
  column.reserve(n_u());
  for (const std::vector<Vector4>& row : control_points()) column.push_back(base::checked_at(row, j));
  return NurbsCurve<Vector4>::new_unchecked(u_knot_vec(), std::move(column));
}

}  // namespace vantorel::kernel::geometry
