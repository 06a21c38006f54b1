// Rational surfaces. A = homogeneous value, W = its weight (fourth
// component), S = A/W the surface point; subscripts u, v are partial
// derivatives. The presearch samples a 51 × 51 grid; when both directions
// have a range the basis windows are evaluated once per grid line (102
// evaluations instead of 5 202) and combined by the same double sum that
// homogeneous_derivative uses, so both paths give the same samples.
// The grid's points depend only on the surface and the box, so the sampled
// grids are kept in a process-wide store keyed by the surface's content and
// the box; every search after the first only measures distances.
#include "kernel/geometry/nurbs_surface.hpp"

#include <xxhash.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "base/checked.hpp"
#include "kernel/geometry/presearch_counter.hpp"
#include "kernel/geometry/surface_search_impl.hpp"

namespace vantorel::kernel::geometry {
namespace {

constexpr std::size_t kPresearchDivisions = 50;

double grid_value(std::size_t i, double lo, double hi) {
  const double r = static_cast<double>(i) / static_cast<double>(kPresearchDivisions);
  return r * hi + (1.0 - r) * lo;
}

Vector4 double_sum(const std::vector<std::vector<Vector4>>& grid, const BasisFunctions& nu,
                   const BasisFunctions& mv) {
  const std::span<const double> u_values = nu.values();
  const std::span<const double> v_values = mv.values();
  Vector4 sum{};
  for (std::size_t i = 0; i < u_values.size() && nu.start + i < grid.size(); ++i) {
    const std::vector<Vector4>& row = grid[nu.start + i];
    for (std::size_t j = 0; j < v_values.size() && mv.start + j < row.size(); ++j)
      sum += row[mv.start + j] * (u_values[i] * v_values[j]);
  }
  return sum;
}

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

std::vector<Point3> sample_presearch_grid(const NurbsSurface& s, double u_min, double u_max,
                                          double v_min, double v_max) {
  const KnotVec& u_knots = s.u_knot_vec();
  const KnotVec& v_knots = s.v_knot_vec();
  const bool both_ranges = !u_knots.empty() && !v_knots.empty() &&
                           u_knots.front() != u_knots.back() && v_knots.front() != v_knots.back();
  std::vector<Point3> points;
  points.reserve(kPresearchGridEvaluations);
  if (both_ranges) {
    const std::size_t p = s.u_degree();
    const std::size_t q = s.v_degree();
    std::vector<BasisFunctions> v_bases;
    v_bases.reserve(kPresearchDivisions + 1);
    for (std::size_t j = 0; j <= kPresearchDivisions; ++j)
      v_bases.push_back(v_knots.basis_functions(q, 0, grid_value(j, v_min, v_max)));
    for (std::size_t i = 0; i <= kPresearchDivisions; ++i) {
      const BasisFunctions u_basis = u_knots.basis_functions(p, 0, grid_value(i, u_min, u_max));
      for (std::size_t j = 0; j <= kPresearchDivisions; ++j)
        points.push_back(core::to_point(double_sum(s.control_points(), u_basis, v_bases[j])));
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

// Nodes per side of a block of the grid that shares one bounding box.
constexpr std::size_t kBlockSide = 6;
constexpr std::size_t kBlocksPerSide = (kPresearchDivisions + kBlockSide) / kBlockSide;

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
  std::vector<GridBlock> blocks;
};

bool finite(const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

std::vector<GridBlock> grid_blocks(const std::vector<Point3>& points) {
  constexpr std::size_t n = kPresearchDivisions + 1;
  std::vector<GridBlock> blocks;
  blocks.reserve(kBlocksPerSide * kBlocksPerSide);
  for (std::size_t i0 = 0; i0 < n; i0 += kBlockSide)
    for (std::size_t j0 = 0; j0 < n; j0 += kBlockSide) {
      GridBlock b{i0, std::min(i0 + kBlockSide, n), j0, std::min(j0 + kBlockSide, n), {}, {}, true};
      b.lo = b.hi = points[i0 * n + j0];
      for (std::size_t i = b.i0; i < b.i1; ++i)
        for (std::size_t j = b.j0; j < b.j1; ++j) {
          const Point3& q = points[i * n + j];
          b.finite = b.finite && finite(q);
          b.lo = Point3(std::fmin(b.lo.x, q.x), std::fmin(b.lo.y, q.y), std::fmin(b.lo.z, q.z));
          b.hi = Point3(std::fmax(b.hi.x, q.x), std::fmax(b.hi.y, q.y), std::fmax(b.hi.z, q.z));
        }
      blocks.push_back(b);
    }
  return blocks;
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

std::uint64_t content_hash(const NurbsSurface& s, const GridBox& box) {
  XXH3_state_t* state = XXH3_createState();
  XXH3_64bits_reset(state);
  XXH3_64bits_update(state, box.data(), sizeof box);
  const std::array<std::size_t, 2> degrees{s.u_degree(), s.v_degree()};
  XXH3_64bits_update(state, degrees.data(), sizeof degrees);
  for (const KnotVec* k : {&s.u_knot_vec(), &s.v_knot_vec()}) {
    const std::vector<double>& knots = k->as_slice();
    const std::size_t n = knots.size();
    XXH3_64bits_update(state, &n, sizeof n);
    XXH3_64bits_update(state, knots.data(), n * sizeof(double));
  }
  for (const std::vector<Vector4>& row : s.control_points()) {
    const std::size_t n = row.size();
    XXH3_64bits_update(state, &n, sizeof n);
    for (const Vector4& c : row) {
      const std::array<double, 4> xyzw{c.x, c.y, c.z, c.w};
      XXH3_64bits_update(state, xyzw.data(), sizeof xyzw);
    }
  }
  const std::uint64_t h = XXH3_64bits_digest(state);
  XXH3_freeState(state);
  return h;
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
      if (e.hash == hash && same_box(e.grid->box, box) && e.grid->sampled == s.non_rationalized()) {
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
  std::vector<GridBlock> blocks = grid_blocks(points);
  auto grid = std::make_shared<const PresearchGrid>(
      PresearchGrid{box, s.non_rationalized(), std::move(points), std::move(blocks)});
  presearch_grid_store().keep(hash, grid);
  return grid;
}

// The points of one curve are searched one after another on the same two
// surfaces, so each thread remembers the grids it used last by surface
// address, and on each grid the node that answered last. An entry is used
// only while the surface still equals the geometry the grid was sampled
// from (an address can be reused, a surface can be changed in place); the
// remembered node only tightens the first bound of the search below, so it
// never changes which node answers.
constexpr std::size_t kRecentGrids = 8;

struct RecentGrid {
  const NurbsSurface* surface = nullptr;
  std::shared_ptr<const PresearchGrid> grid;
  std::size_t last_node = 0;
};

struct RecentGrids {
  std::array<RecentGrid, kRecentGrids> entries;
  std::size_t next = 0;
};

RecentGrid& recent_grid(const NurbsSurface& s, const GridBox& box) {
  thread_local RecentGrids recent;
  for (RecentGrid& e : recent.entries)
    if (e.surface == &s && e.grid && same_box(e.grid->box, box) &&
        e.grid->sampled == s.non_rationalized())
      return e;
  RecentGrid& slot = recent.entries[recent.next];
  recent.next = (recent.next + 1) % kRecentGrids;
  slot = RecentGrid{&s, stored_presearch_grid(s, box), 0};
  return slot;
}

}  // namespace

Point2 NurbsSurface::nearest_parameter_presearch(const Point3& point, double u_min, double u_max,
                                                 double v_min, double v_max) const {
  add_presearch_evaluations(kPresearchGridEvaluations);
  RecentGrid& recent = recent_grid(*this, {u_min, u_max, v_min, v_max});
  const PresearchGrid& grid = *recent.grid;
  // The answer of the plain scan (u outer, v inner, a later node only when
  // strictly nearer) is the node of least score and, among equal scores,
  // of least index; nodes whose score is not finite never answer. The
  // search starts from the node that answered last on this thread, then
  // measures the block of least bound, then every other block whose bound
  // does not exceed the best score so far: a skipped block holds no node
  // that could tie or beat it, whatever node the search started from.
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
  const auto measure_block = [&](const GridBlock& block) {
    for (std::size_t i = block.i0; i < block.i1; ++i)
      for (std::size_t j = block.j0; j < block.j1; ++j) measure(i * n + j);
  };
  if (recent.last_node < grid.points.size()) measure(recent.last_node);
  std::array<double, kBlocksPerSide * kBlocksPerSide> bounds;
  std::size_t nearest_block = grid.blocks.size();
  for (std::size_t b = 0; b < grid.blocks.size(); ++b) {
    bounds[b] = block_bound(grid.blocks[b], point);
    if (!std::isnan(bounds[b]) &&
        (nearest_block == grid.blocks.size() || bounds[b] < bounds[nearest_block]))
      nearest_block = b;
  }
  if (nearest_block < grid.blocks.size()) measure_block(grid.blocks[nearest_block]);
  for (std::size_t b = 0; b < grid.blocks.size(); ++b)
    if (b != nearest_block && !(bounds[b] > best_score)) measure_block(grid.blocks[b]);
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
