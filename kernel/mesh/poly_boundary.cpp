// Point-in-loops test.
//
// Notation. (u, v) is the query point; (c, s) the unit ray direction, a
// fixed hash of the point (geometry::polygon_test_ray_direction), and the
// ray is (u, v) + t·(c, s). For an edge from vertex A to vertex B,
// a = A − (u, v) and b = B − (u, v); ca = c·a.v − s·a.u and cb = c·b.v − s·b.u
// are the signed sides of the ends with respect to the ray's line, and
// t = (b.v·a.u − b.u·a.v) / (cb − ca) is where the edge's line meets it.
// An edge crossing the line upwards (ca ≤ 0 < cb) ahead of the point raises
// the winding number, one crossing downwards (cb < 0 ≤ ca) lowers it; a
// crossing within 1e-6 of the point means the point is on the boundary.
//
// The grid form scans each line u = u_i once: an edge crossing it (one end
// at u ≤ u_i, the other beyond, the half-open rule) at height v_x adds ±1 to
// the winding of every point of the line below v_x (+1 for an edge running
// towards −u, as the upper side of a counter-clockwise loop does). Away from
// the boundary every ray gives the true winding number, the hashed ray of
// contains() and this upward one alike, so a point farther than kGridMargin
// from every edge takes the scan's answer; the v-intervals of the line that
// lie within the margin of an edge are asked through contains(). The edges
// are binned once to the lines their u-range, grown by twice the margin,
// reaches, so that each line tests only those.
//
// The point-list form bins the edges into vertical slabs of the box (each
// edge into every slab its u-range, grown by twice the margin, meets) and runs
// the same upward scan for one point over its slab's edges only: an edge
// that crosses the point's line or passes within the margin of the point
// reaches the point's u, so it is in that slab. An edge wholly below the
// point by more than the margin takes no part, and is passed with one
// comparison.
//
// Chunks whose box, grown by kSlack on every side, the ray (taken from
// t = −kSlack on) does not meet are skipped by a slab test; any non-finite
// value leaves its slab out so that such chunks are examined edge by edge.
#include "kernel/mesh/poly_boundary.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "base/hash_mix.hpp"
#include "kernel/geometry/polygon.hpp"
#include "kernel/mesh/tolerances.hpp"

namespace vantorel::kernel::mesh {
namespace {

constexpr std::size_t kChunkEdges = 32;
constexpr double kSlack = 4e-6;
constexpr double kTinyDirection = 1e-300;
constexpr double kInf = std::numeric_limits<double>::infinity();
// Distance from the boundary beyond which a point's answer cannot depend on
// the ray: well above kOnBoundary plus the rounding of the crossing tests,
// which grows with the coordinates' size (relative 1e-10 covers it with
// room to spare).
constexpr double kGridMargin = 4.0 * kOnBoundary;
constexpr double kGridMarginRelative = 1e-10;
// Grid points that the scan of their line cannot settle (near an edge, or on
// a line that cannot be scanned: a loop point or the line's u not finite) are
// classified one by one, at a cost of up to the loops' size each: a grid of
// 60,000 points beside a loop strung along a sliver would take an hour. Past
// this many point–segment tests (about a second) a point near an edge takes
// the scan's answer and an unscannable line is left outside: the face is
// meshed coarsely instead of not at all.
constexpr std::uint64_t kPointByPointBudget = std::uint64_t{1} << 28;

struct UvBox {
  double u_min = kInf, v_min = kInf, u_max = -kInf, v_max = -kInf;
  // NaN coordinates fail every comparison and so never enter the box.
  void add(const BoundaryPoint& p) {
    if (p.u < u_min) u_min = p.u;
    if (p.u > u_max) u_max = p.u;
    if (p.v < v_min) v_min = p.v;
    if (p.v > v_max) v_max = p.v;
  }
};

struct RayInterval {
  double start, end;
};

// The part of the ray inside [lo − kSlack, hi + kSlack] along one axis, or
// nothing. `p` is the point's coordinate, `d` the direction's component.
std::optional<RayInterval> slab(double p, double d, double lo, double hi) {
  if (std::abs(d) < kTinyDirection) {
    if (lo - kSlack <= p && p <= hi + kSlack) return RayInterval{-kSlack, kInf};
    return std::nullopt;
  }
  const double t1 = (lo - kSlack - p) / d;
  const double t2 = (hi + kSlack - p) / d;
  return RayInterval{std::fmin(t1, t2), std::fmax(t1, t2)};
}

bool all_finite(double a, double b, double c) {
  return std::isfinite(a) && std::isfinite(b) && std::isfinite(c);
}

// The larger and the smaller of two numbers that are not NaN, as std::fmax
// and std::fmin give them (up to the sign of a zero, which no comparison
// sees) without their call.
double larger(double a, double b) { return a < b ? b : a; }
double smaller(double a, double b) { return b < a ? b : a; }

// slab() for a finite point and finite grown bounds: a finite numerator
// over a direction component no smaller than kTinyDirection is never NaN.
std::optional<RayInterval> finite_slab(double p, double d, double lo, double hi) {
  if (std::abs(d) < kTinyDirection) {
    if (lo - kSlack <= p && p <= hi + kSlack) return RayInterval{-kSlack, kInf};
    return std::nullopt;
  }
  const double t1 = (lo - kSlack - p) / d;
  const double t2 = (hi + kSlack - p) / d;
  return RayInterval{smaller(t1, t2), larger(t1, t2)};
}

// Whether the ray may meet the chunk's edges. Past the finiteness checks
// no interval end is NaN, so plain comparisons take the place of fmin and
// fmax (this test runs for every chunk a point is asked against).
bool ray_meets_chunk(const LoopChunk& k, double u, double v, double c, double s) {
  if (!all_finite(u, k.u_min - kSlack, k.u_max + kSlack)) return true;
  const auto in_u = finite_slab(u, c, k.u_min, k.u_max);
  if (!in_u) return false;
  const RayInterval ray{larger(in_u->start, -kSlack), in_u->end};
  if (ray.start > ray.end) return false;
  if (!all_finite(v, k.v_min - kSlack, k.v_max + kSlack)) return true;
  const auto in_v = finite_slab(v, s, k.v_min, k.v_max);
  if (!in_v) return false;
  return !(larger(ray.start, in_v->start) > smaller(ray.end, in_v->end));
}

enum class EdgeCrossing { kNone, kUp, kDown, kOnBoundary };

EdgeCrossing edge_crossing(const BoundaryPoint& from, const BoundaryPoint& to, double u, double v,
                           double c, double s) {
  const double au = from.u - u, av = from.v - v;
  const double bu = to.u - u, bv = to.v - v;
  const double ca = c * av - s * au;
  const double cb = c * bv - s * bu;
  const double t = (bv * au - bu * av) / (cb - ca);
  if (std::abs(t) <= kOnBoundary && ca * cb < 0.0) return EdgeCrossing::kOnBoundary;
  if (!(t > 0.0)) return EdgeCrossing::kNone;
  if (ca <= 0.0 && cb > 0.0) return EdgeCrossing::kUp;
  if (cb < 0.0 && ca >= 0.0) return EdgeCrossing::kDown;
  return EdgeCrossing::kNone;
}

}  // namespace

std::vector<LoopChunk> build_loop_chunks(const std::vector<BoundaryLoop>& loops) {
  std::vector<LoopChunk> chunks;
  for (std::size_t j = 0; j < loops.size(); ++j) {
    const BoundaryLoop& loop = loops[j];
    const std::size_t count = loop.size();
    for (std::size_t first = 0; first < count; first += kChunkEdges) {
      const std::size_t end = std::min(count, first + kChunkEdges);
      UvBox box;
      for (std::size_t i = first; i <= end; ++i) box.add(loop[i % count]);
      chunks.push_back({box.u_min, box.v_min, box.u_max, box.v_max, j, first, end});
    }
  }
  return chunks;
}

PolyBoundary::PolyBoundary(std::vector<BoundaryLoop> loops)
    : loops_(std::move(loops)), cell_(std::make_unique<ChunkCell>()) {
  UvBox box;
  for (const BoundaryLoop& loop : loops_)
    for (const BoundaryPoint& p : loop) box.add(p);
  uv_min_ = {box.u_min, box.v_min};
  uv_max_ = {box.u_max, box.v_max};
}

PolyBoundary::PolyBoundary(const PolyBoundary& other)
    : loops_(other.loops_),
      uv_min_(other.uv_min_),
      uv_max_(other.uv_max_),
      cell_(std::make_unique<ChunkCell>()) {}

PolyBoundary& PolyBoundary::operator=(const PolyBoundary& other) {
  if (this != &other) *this = PolyBoundary(other);
  return *this;
}

namespace {

// Below this many chunks a scan of every box is as quick as the grid walk.
constexpr std::size_t kGridMinChunks = 24;
constexpr std::size_t kGridMaxSide = 256;

bool finite_box(const LoopChunk& k) {
  return std::isfinite(k.u_min - kSlack) && std::isfinite(k.u_max + kSlack) &&
         std::isfinite(k.v_min - kSlack) && std::isfinite(k.v_max + kSlack);
}

std::size_t cell_index(double x, double origin, double cell, std::size_t count) {
  const double f = std::floor((x - origin) / cell);
  if (!(f > 0.0)) return 0;
  if (f >= static_cast<double>(count - 1)) return count - 1;
  return static_cast<std::size_t>(f);
}

}  // namespace

const PolyBoundary::ChunkCell& PolyBoundary::chunk_cell() const {
  static const ChunkCell kNoChunks;
  if (!cell_) return kNoChunks;  // moved from
  std::call_once(cell_->built, [this] {
    cell_->chunks = build_loop_chunks(loops_);
    const std::vector<LoopChunk>& chunks = cell_->chunks;
    if (chunks.size() < kGridMinChunks || chunks.size() > std::numeric_limits<std::uint32_t>::max())
      return;
    ChunkGrid g;
    double u_lo = kInf, v_lo = kInf, u_hi = -kInf, v_hi = -kInf;
    std::size_t finite = 0;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
      const LoopChunk& k = chunks[i];
      if (!finite_box(k)) {
        g.always.push_back(static_cast<std::uint32_t>(i));
        continue;
      }
      ++finite;
      u_lo = std::fmin(u_lo, k.u_min - kSlack);
      u_hi = std::fmax(u_hi, k.u_max + kSlack);
      v_lo = std::fmin(v_lo, k.v_min - kSlack);
      v_hi = std::fmax(v_hi, k.v_max + kSlack);
    }
    const double width = u_hi - u_lo, height = v_hi - v_lo;
    const double size = std::fmax(std::fmax(std::abs(u_lo), std::abs(u_hi)),
                                  std::fmax(std::abs(v_lo), std::abs(v_hi)));
    // The walk steps by whole cells; cells must stay far above the rounding
    // of the coordinates for its one-cell allowance to cover it.
    if (finite == 0 || !(width > kGridExtentShare * size) || !(height > kGridExtentShare * size) ||
        !std::isfinite(width) || !std::isfinite(height))
      return;
    const double n = static_cast<double>(finite);
    g.nu = static_cast<std::size_t>(
        std::clamp(std::ceil(std::sqrt(n * width / height)), 1.0, double(kGridMaxSide)));
    g.nv = static_cast<std::size_t>(
        std::clamp(std::ceil(n / double(g.nu)), 1.0, double(kGridMaxSide)));
    g.u0 = u_lo;
    g.v0 = v_lo;
    g.cell_u = width / double(g.nu);
    g.cell_v = height / double(g.nv);
    std::vector<std::uint32_t> sizes(g.nu * g.nv + 1, 0);
    const auto cells_of = [&g](const LoopChunk& k) {
      return std::array<std::size_t, 4>{cell_index(k.u_min - kSlack, g.u0, g.cell_u, g.nu),
                                        cell_index(k.u_max + kSlack, g.u0, g.cell_u, g.nu),
                                        cell_index(k.v_min - kSlack, g.v0, g.cell_v, g.nv),
                                        cell_index(k.v_max + kSlack, g.v0, g.cell_v, g.nv)};
    };
    for (const LoopChunk& k : chunks) {
      if (!finite_box(k)) continue;
      const auto [i0, i1, j0, j1] = cells_of(k);
      for (std::size_t i = i0; i <= i1; ++i)
        for (std::size_t j = j0; j <= j1; ++j) ++sizes[i * g.nv + j + 1];
    }
    for (std::size_t c = 0; c + 1 < sizes.size(); ++c) sizes[c + 1] += sizes[c];
    g.start = sizes;
    g.ids.resize(g.start.back());
    for (std::size_t id = 0; id < chunks.size(); ++id) {
      if (!finite_box(chunks[id])) continue;
      const auto [i0, i1, j0, j1] = cells_of(chunks[id]);
      for (std::size_t i = i0; i <= i1; ++i)
        for (std::size_t j = j0; j <= j1; ++j) g.ids[sizes[i * g.nv + j]++] = static_cast<std::uint32_t>(id);
    }
    cell_->grid = std::move(g);
  });
  return *cell_;
}

const std::vector<LoopChunk>& PolyBoundary::chunks() const { return chunk_cell().chunks; }

namespace {

// Adds the edges of one chunk to the ray's winding; false when the point
// lies on one of them.
// Adds the crossings of the chunk's edges to `winding`; false when the
// point lies on one of them along the ray (then `refusing`, when given,
// holds that edge's index).
bool add_chunk_crossings(const LoopChunk& chunk, const BoundaryLoop& loop, double u, double v, double c,
                         double s, std::int64_t& winding, std::size_t* refusing = nullptr) {
  for (std::size_t i = chunk.first; i < chunk.end; ++i) {
    switch (edge_crossing(loop[i], loop[(i + 1) % loop.size()], u, v, c, s)) {
      case EdgeCrossing::kOnBoundary:
        if (refusing) *refusing = i;
        return false;
      case EdgeCrossing::kUp:
        ++winding;
        break;
      case EdgeCrossing::kDown:
        --winding;
        break;
      case EdgeCrossing::kNone:
        break;
    }
  }
  return true;
}

}  // namespace

bool PolyBoundary::contains_by_scan(double u, double v) const {
  if (u < uv_min_.x || u > uv_max_.x || v < uv_min_.y || v > uv_max_.y) return false;
  const core::Vector2 direction = geometry::polygon_test_ray_direction(u, v);
  const double c = direction.x, s = direction.y;
  std::int64_t winding = 0;
  for (const LoopChunk& chunk : chunks()) {
    if (!ray_meets_chunk(chunk, u, v, c, s)) continue;
    if (!add_chunk_crossings(chunk, loops_[chunk.loop], u, v, c, s, winding)) return false;
  }
  return winding > 0;
}

// The winding sums over whole chunks, so it does not depend on the order in
// which they are taken, and a point on an edge is refused whichever chunk
// holds the edge: testing only the chunks of the cells that the ray passes
// (with a cell to spare on every side) answers as the scan does.
bool PolyBoundary::contains(double u, double v) const {
  if (u < uv_min_.x || u > uv_max_.x || v < uv_min_.y || v > uv_max_.y) return false;
  const ChunkCell& cell = chunk_cell();
  const ChunkGrid& g = cell.grid;
  if (g.nu == 0 || !std::isfinite(u) || !std::isfinite(v)) return contains_by_scan(u, v);
  const core::Vector2 direction = geometry::polygon_test_ray_direction(u, v);
  const double c = direction.x, s = direction.y;

  thread_local std::vector<std::uint32_t> candidates;
  candidates.clear();
  // The ray within the grid grown by one cell (and the slack), from
  // t = −kSlack on.
  const double gu0 = g.u0 - g.cell_u, gu1 = g.u0 + double(g.nu + 1) * g.cell_u;
  const double gv0 = g.v0 - g.cell_v, gv1 = g.v0 + double(g.nv + 1) * g.cell_v;
  const std::optional<RayInterval> in_u = slab(u, c, gu0, gu1);
  const std::optional<RayInterval> in_v = slab(v, s, gv0, gv1);
  if (in_u && in_v) {
    const double t0 = std::fmax(-kSlack, std::fmax(in_u->start, in_v->start));
    const double t1 = std::fmin(in_u->end, in_v->end);
    const auto add_cell = [&](std::size_t i, std::size_t j) {
      const std::size_t k = i * g.nv + j;
      candidates.insert(candidates.end(), g.ids.begin() + g.start[k], g.ids.begin() + g.start[k + 1]);
    };
    if (t0 <= t1) {
      // Step along the axis the ray runs most along; on each step the other
      // coordinate's range, with a cell to spare on both sides.
      const bool along_u = std::abs(c) >= std::abs(s);
      const double p = along_u ? u : v, q = along_u ? v : u;
      const double dp = along_u ? c : s, dq = along_u ? s : c;
      const double origin_p = along_u ? g.u0 : g.v0, origin_q = along_u ? g.v0 : g.u0;
      const double cell_p = along_u ? g.cell_u : g.cell_v, cell_q = along_u ? g.cell_v : g.cell_u;
      const std::size_t count_p = along_u ? g.nu : g.nv, count_q = along_u ? g.nv : g.nu;
      const std::size_t a = cell_index(p + t0 * dp, origin_p, cell_p, count_p);
      const std::size_t b = cell_index(p + t1 * dp, origin_p, cell_p, count_p);
      const std::size_t first = std::min(a, b) == 0 ? 0 : std::min(a, b) - 1;
      const std::size_t last = std::min(count_p - 1, std::max(a, b) + 1);
      for (std::size_t i = first; i <= last; ++i) {
        const double lo = origin_p + double(i) * cell_p, hi = lo + cell_p;
        double ta = (lo - p) / dp, tb = (hi - p) / dp;
        if (ta > tb) std::swap(ta, tb);
        ta = std::fmax(ta, t0);
        tb = std::fmin(tb, t1);
        if (ta > tb) {
          // The ray misses this column within the grid; the spare columns
          // at the ends still take the cells of its nearest reach.
          ta = tb = (ta > t1) ? t1 : t0;
        }
        const double qa = q + ta * dq, qb = q + tb * dq;
        const std::size_t ja = cell_index(std::fmin(qa, qb), origin_q, cell_q, count_q);
        const std::size_t jb = cell_index(std::fmax(qa, qb), origin_q, cell_q, count_q);
        const std::size_t j0 = ja == 0 ? 0 : ja - 1;
        const std::size_t j1 = std::min(count_q - 1, jb + 1);
        for (std::size_t j = j0; j <= j1; ++j) along_u ? add_cell(i, j) : add_cell(j, i);
      }
    }
  }
  candidates.insert(candidates.end(), g.always.begin(), g.always.end());
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

  std::int64_t winding = 0;
  for (const std::uint32_t id : candidates) {
    const LoopChunk& chunk = cell.chunks[id];
    if (!ray_meets_chunk(chunk, u, v, c, s)) continue;
    if (!add_chunk_crossings(chunk, loops_[chunk.loop], u, v, c, s, winding)) return false;
  }
  return winding > 0;
}

namespace {

struct LineCrossing {
  double v;
  int sign;
};

struct NearInterval {
  double lo, hi;
};

// The v-range of the points of edge A→B whose u lies within `margin` of
// `u`, grown by `margin`; none when the edge stays farther away in u.
std::optional<NearInterval> near_interval(const BoundaryPoint& a, const BoundaryPoint& b, double u,
                                          double margin) {
  if (std::fmin(a.u, b.u) > u + margin || std::fmax(a.u, b.u) < u - margin) return std::nullopt;
  double t0 = 0.0, t1 = 1.0;
  const double du = b.u - a.u;
  if (du != 0.0) {
    const double ta = (u - margin - a.u) / du, tb = (u + margin - a.u) / du;
    t0 = std::fmax(0.0, std::fmin(ta, tb));
    t1 = std::fmin(1.0, std::fmax(ta, tb));
    if (t0 > t1) return std::nullopt;
  }
  const double v0 = a.v + t0 * (b.v - a.v), v1 = a.v + t1 * (b.v - a.v);
  // The interpolation's own rounding is covered by a second margin.
  return NearInterval{std::fmin(v0, v1) - 2.0 * margin, std::fmax(v0, v1) + 2.0 * margin};
}

// The loop edges that can cross each line u = us[i] or come within `reach`
// of it (flat, line after line, each line's in loop order); `first[i]` is
// where line i's edges begin and `first[i + 1]` where they end.
struct LineEdges {
  std::vector<std::size_t> first;
  std::vector<std::pair<const BoundaryPoint*, const BoundaryPoint*>> edges;
};

// The edges of every line with a finite u (non-finite lines get none); none
// when the lists would be many times longer than the edges and lines
// together (edges running across many lines), where testing every edge on
// every line costs no more. All coordinates must be finite.
std::optional<LineEdges> edges_by_line(const std::vector<BoundaryLoop>& loops, std::span<const double> us,
                                       double reach) {
  std::vector<std::uint32_t> order;
  order.reserve(us.size());
  for (std::size_t i = 0; i < us.size(); ++i)
    if (std::isfinite(us[i])) order.push_back(static_cast<std::uint32_t>(i));
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return us[a] < us[b]; });
  std::vector<double> sorted(order.size());
  for (std::size_t k = 0; k < order.size(); ++k) sorted[k] = us[order[k]];
  std::size_t edge_count = 0;
  for (const BoundaryLoop& loop : loops) edge_count += loop.size();
  // Per edge, the range of `sorted` it reaches.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> reached;
  reached.reserve(edge_count);
  std::size_t total = 0;
  for (const BoundaryLoop& loop : loops)
    for (std::size_t k = 0; k < loop.size(); ++k) {
      const BoundaryPoint& a = loop[k];
      const BoundaryPoint& b = loop[(k + 1) % loop.size()];
      const double lo = std::fmin(a.u, b.u) - reach, hi = std::fmax(a.u, b.u) + reach;
      const auto p0 = std::lower_bound(sorted.begin(), sorted.end(), lo) - sorted.begin();
      const auto p1 = std::upper_bound(sorted.begin(), sorted.end(), hi) - sorted.begin();
      reached.emplace_back(static_cast<std::uint32_t>(p0), static_cast<std::uint32_t>(std::max(p0, p1)));
      total += reached.back().second - reached.back().first;
    }
  if (total > 8 * (edge_count + us.size()) + 1024) return std::nullopt;
  LineEdges lines;
  lines.first.assign(us.size() + 1, 0);
  for (const auto& [p0, p1] : reached)
    for (std::uint32_t p = p0; p < p1; ++p) ++lines.first[order[p] + 1];
  for (std::size_t i = 0; i < us.size(); ++i) lines.first[i + 1] += lines.first[i];
  std::vector<std::size_t> cursor(lines.first.begin(), lines.first.end() - 1);
  lines.edges.resize(total);
  std::size_t e = 0;
  for (const BoundaryLoop& loop : loops)
    for (std::size_t k = 0; k < loop.size(); ++k, ++e) {
      const BoundaryPoint* a = &loop[k];
      const BoundaryPoint* b = &loop[(k + 1) % loop.size()];
      for (std::uint32_t p = reached[e].first; p < reached[e].second; ++p)
        lines.edges[cursor[order[p]]++] = {a, b};
    }
  return lines;
}

}  // namespace

std::vector<std::uint8_t> PolyBoundary::contains_grid(std::span<const double> us,
                                                      std::span<const double> vs) const {
  const std::size_t nv = vs.size();
  std::vector<std::uint8_t> inside(us.size() * nv, 0);
  double scale = 0.0;
  bool finite = true;
  for (const BoundaryLoop& loop : loops_)
    for (const BoundaryPoint& p : loop) {
      finite = finite && std::isfinite(p.u) && std::isfinite(p.v);
      scale = std::fmax(scale, std::fmax(std::abs(p.u), std::abs(p.v)));
    }
  for (double v : vs) finite = finite && std::isfinite(v);
  const bool ascending = std::is_sorted(vs.begin(), vs.end());
  std::uint64_t loop_points = 0, spent = 0;
  for (const BoundaryLoop& loop : loops_) loop_points += loop.size();
  std::vector<LineCrossing> crossings;
  std::vector<NearInterval> near;
  std::vector<int> above;  // winding of the points above each crossing, from the top
  // Each line meets only the edges whose u-range comes near it: a face's
  // loop of hundreds of edges along its sides crosses a line in a few.
  // Twice the largest line's margin covers every line's test below.
  std::optional<LineEdges> by_line;
  // Without a chunk grid contains() is the scan of every chunk in order,
  // which answers false as soon as an edge of a chunk the ray may meet holds
  // the point: a later chunk changes nothing then. Grid points near a loop
  // mostly lie on one of its edges, and those edges come near the point's
  // line: each such point first tries the line's edges, and when one holds
  // it and the ray may meet that edge's chunk, the answer is false without
  // the scan. Any other point is asked as before.
  const ChunkCell* cell_at = nullptr;  // found at the first such point, as contains() would
  bool by_scan = false;
  std::vector<std::size_t> first_chunk;  // of each loop
  const auto near_point = [&](double u, double v, std::size_t line) {
    if (!cell_at) {
      cell_at = &chunk_cell();
      by_scan = cell_at->grid.nu == 0;
      for (std::size_t k = 0; k < cell_at->chunks.size(); ++k)
        if (cell_at->chunks[k].first == 0) first_chunk.push_back(k);
    }
    if (!by_scan || !by_line || first_chunk.size() != loops_.size()) return contains(u, v);
    if (u < uv_min_.x || u > uv_max_.x || v < uv_min_.y || v > uv_max_.y) return false;
    const core::Vector2 direction = geometry::polygon_test_ray_direction(u, v);
    const double c = direction.x, s = direction.y;
    for (std::size_t k = by_line->first[line]; k < by_line->first[line + 1]; ++k) {
      const auto [a, b] = by_line->edges[k];
      if (edge_crossing(*a, *b, u, v, c, s) != EdgeCrossing::kOnBoundary) continue;
      for (std::size_t l = 0; l < loops_.size(); ++l) {
        const BoundaryLoop& loop = loops_[l];
        if (loop.empty() || a < loop.data() || a >= loop.data() + loop.size()) continue;
        const auto at = static_cast<std::size_t>(a - loop.data());
        const std::size_t chunk = first_chunk[l] + at / kChunkEdges;
        const LoopChunk& held = cell_at->chunks[chunk];
        // The scan takes this very edge in this chunk.
        if (b == &loop[(at + 1) % loop.size()] && held.loop == l && held.first <= at &&
            at < held.end && ray_meets_chunk(held, u, v, c, s))
          return false;
        break;
      }
    }
    return contains_by_scan(u, v);
  };
  if (finite) {
    double widest = scale;
    for (const double u : us)
      if (std::isfinite(u)) widest = std::fmax(widest, std::abs(u));
    by_line = edges_by_line(loops_, us, 2.0 * (kGridMargin + kGridMarginRelative * widest));
  }
  const auto edge = [&](const BoundaryPoint& a, const BoundaryPoint& b, double u, double margin) {
    if (const std::optional<NearInterval> band = near_interval(a, b, u, margin)) near.push_back(*band);
    const bool rightwards = a.u <= u && u < b.u, leftwards = b.u <= u && u < a.u;
    if (rightwards || leftwards)
      crossings.push_back({a.v + (u - a.u) * (b.v - a.v) / (b.u - a.u), leftwards ? 1 : -1});
  };
  for (std::size_t i = 0; i < us.size(); ++i) {
    const double u = us[i];
    std::uint8_t* row = inside.data() + i * nv;
    if (!finite || !std::isfinite(u)) {
      spent += loop_points * nv;
      if (spent > kPointByPointBudget) continue;
      for (std::size_t j = 0; j < nv; ++j) row[j] = contains(u, vs[j]) ? 1 : 0;
      continue;
    }
    const double margin = kGridMargin + kGridMarginRelative * std::fmax(scale, std::abs(u));
    crossings.clear();
    near.clear();
    if (by_line) {
      for (std::size_t k = by_line->first[i]; k < by_line->first[i + 1]; ++k)
        edge(*by_line->edges[k].first, *by_line->edges[k].second, u, margin);
    } else {
      for (const BoundaryLoop& loop : loops_) {
        const std::size_t n = loop.size();
        for (std::size_t k = 0; k < n; ++k) edge(loop[k], loop[(k + 1) % n], u, margin);
      }
    }
    std::sort(crossings.begin(), crossings.end(),
              [](const LineCrossing& x, const LineCrossing& y) { return x.v < y.v; });
    above.assign(crossings.size() + 1, 0);
    for (std::size_t k = crossings.size(); k-- > 0;) above[k] = above[k + 1] + crossings[k].sign;
    std::sort(near.begin(), near.end(),
              [](const NearInterval& x, const NearInterval& y) { return x.lo < y.lo; });
    // Merged into disjoint intervals, ascending.
    std::size_t merged = 0;
    for (const NearInterval& band : near) {
      if (merged > 0 && band.lo <= near[merged - 1].hi) {
        near[merged - 1].hi = std::fmax(near[merged - 1].hi, band.hi);
      } else {
        near[merged++] = band;
      }
    }
    near.resize(merged);
    // With the line's values in ascending order the first band (crossing)
    // starting above v is found by moving on from where the last v left
    // it: the same element as the binary search, since the bands and
    // crossings are sorted and the elements at or below v form a prefix
    // that only grows with v. A value that is not a number leaves the sort
    // no order, and then every point searches.
    const bool ordered = ascending &&
                         std::none_of(crossings.begin(), crossings.end(),
                                      [](const LineCrossing& c) { return std::isnan(c.v); }) &&
                         std::none_of(near.begin(), near.end(), [](const NearInterval& b) {
                           return std::isnan(b.lo) || std::isnan(b.hi);
                         });
    std::size_t next_band = 0, next_crossing = 0;
    for (std::size_t j = 0; j < nv; ++j) {
      const double v = vs[j];
      std::size_t band, first_above;
      if (ordered) {
        while (next_band < near.size() && !(v < near[next_band].lo)) ++next_band;
        while (next_crossing < crossings.size() && !(v < crossings[next_crossing].v))
          ++next_crossing;
        band = next_band;
        first_above = next_crossing;
      } else {
        band = static_cast<std::size_t>(
            std::upper_bound(near.begin(), near.end(), v,
                             [](double x, const NearInterval& b) { return x < b.lo; }) -
            near.begin());
        first_above = static_cast<std::size_t>(
            std::upper_bound(crossings.begin(), crossings.end(), v,
                             [](double x, const LineCrossing& c) { return x < c.v; }) -
            crossings.begin());
      }
      // Past the budget a point near an edge takes the scan's answer too.
      if (band != 0 && v <= near[band - 1].hi && (spent += loop_points) <= kPointByPointBudget) {
        row[j] = near_point(u, v, i) ? 1 : 0;
        continue;
      }
      row[j] = above[first_above] > 0 ? 1 : 0;
    }
  }
  return inside;
}

namespace {

// One loop edge A→B, copied out for the slab lists.
struct SlabEdge {
  double au, av, bu, bv;
  double low, high;  // min(av, bv) and max(av, bv)
};

// Slabs per edge count: a point pays for the edges of its slab, so the more
// slabs the better, until listing every edge in each slab its u-range
// meets outgrows the edges themselves. About one slab per edge (a plate
// face's centroids ran fastest so, against one per two edges or two per
// edge), fewer where the edges' u-ranges (`spread`, summed in slab widths of
// the whole box) would list more than eight entries per edge; never fewer
// than four per square root of the edges.
std::size_t slab_count(std::size_t edges, double spread) {
  const double e = static_cast<double>(edges);
  const double floor_count = std::ceil(4.0 * std::sqrt(e));
  double n = std::ceil(e);
  if (spread > 0.0 && std::isfinite(spread)) n = std::fmin(n, std::floor(8.0 * e / spread));
  return static_cast<std::size_t>(std::clamp(std::fmax(n, floor_count), 1.0, 65536.0));
}

// The vertical slabs of [u0, u0 + count · width): every edge listed in each
// slab its u-range, grown by `reach`, meets. The slab of a coordinate
// is monotone in it, so an edge reaching u is listed in u's slab.
class EdgeSlabs {
 public:
  EdgeSlabs(const std::vector<BoundaryLoop>& loops, double u0, double u1, double reach) : u0_(u0) {
    std::size_t edges = 0;
    double spread = 0.0;  // the edges' grown u-ranges over the box's width
    for (const BoundaryLoop& loop : loops) {
      edges += loop.size();
      for (std::size_t k = 0; k < loop.size(); ++k)
        spread += std::abs(loop[(k + 1) % loop.size()].u - loop[k].u) + 2.0 * reach;
    }
    count_ = slab_count(edges, spread / (u1 - u0));
    width_ = (u1 - u0) / static_cast<double>(count_);
    if (!(width_ > 0.0)) {
      count_ = 1;
      width_ = 1.0;
    }
    std::vector<std::pair<std::size_t, std::size_t>> spans;  // first and last slab per edge
    spans.reserve(edges);
    std::vector<std::size_t> sizes(count_ + 1, 0);
    for (const BoundaryLoop& loop : loops) {
      const std::size_t n = loop.size();
      for (std::size_t k = 0; k < n; ++k) {
        const BoundaryPoint& a = loop[k];
        const BoundaryPoint& b = loop[(k + 1) % n];
        const std::size_t s0 = slab_of(std::fmin(a.u, b.u) - reach);
        const std::size_t s1 = slab_of(std::fmax(a.u, b.u) + reach);
        spans.emplace_back(s0, s1);
        for (std::size_t s = s0; s <= s1; ++s) ++sizes[s + 1];
      }
    }
    for (std::size_t s = 0; s < count_; ++s) sizes[s + 1] += sizes[s];
    start_ = sizes;
    edges_.resize(start_.back());
    std::size_t e = 0;
    for (const BoundaryLoop& loop : loops) {
      const std::size_t n = loop.size();
      for (std::size_t k = 0; k < n; ++k, ++e) {
        const BoundaryPoint& a = loop[k];
        const BoundaryPoint& b = loop[(k + 1) % n];
        for (std::size_t s = spans[e].first; s <= spans[e].second; ++s)
          edges_[sizes[s]++] = {a.u, a.v, b.u, b.v, std::min(a.v, b.v), std::max(a.v, b.v)};
      }
    }
    // The slabs are not sorted: with about one slab per edge, a slab
    // holds a few edges and is asked for a few points, and sorting each
    // (so that a point could stop at the first edge wholly below it) cost
    // more than passing those edges with one comparison each.
  }

  // The conversion truncates a positive x to its floor, and x reaches the
  // last slab exactly when its floor does (count_ − 1 is whole), so no call
  // of floor is needed: it was a tenth of a point's test.
  std::size_t slab_of(double u) const {
    const double x = (u - u0_) / width_;
    if (!(x > 0.0)) return 0;
    if (x >= static_cast<double>(count_ - 1)) return count_ - 1;
    return static_cast<std::size_t>(x);
  }

  std::span<const SlabEdge> slab(std::size_t s) const {
    return std::span<const SlabEdge>(edges_).subspan(start_[s], start_[s + 1] - start_[s]);
  }

 private:
  double u0_, width_ = 1.0;
  std::size_t count_ = 1;
  std::vector<std::size_t> start_;
  std::vector<SlabEdge> edges_;
};

}  // namespace

std::vector<std::uint8_t> PolyBoundary::contains_points(
    std::span<const core::Point2> points) const {
  std::vector<std::uint8_t> inside(points.size(), 0);
  double scale = 0.0;
  bool finite = true;
  for (const BoundaryLoop& loop : loops_)
    for (const BoundaryPoint& p : loop) {
      finite = finite && std::isfinite(p.u) && std::isfinite(p.v);
      scale = std::fmax(scale, std::fmax(std::abs(p.u), std::abs(p.v)));
    }
  if (!finite || points.size() < 8) {
    for (std::size_t k = 0; k < points.size(); ++k)
      inside[k] = contains(points[k].x, points[k].y) ? 1 : 0;
    return inside;
  }
  // Inside the box |u| ≤ scale, so the grid form's margin is this one.
  const double margin = kGridMargin + kGridMarginRelative * scale;
  // Binned with twice the margin, so that an edge whose near band reaches a
  // point is listed in its slab whichever way the margin sums round.
  const EdgeSlabs slabs(loops_, uv_min_.x, uv_max_.x, 2.0 * margin);
  for (std::size_t k = 0; k < points.size(); ++k) {
    const double u = points[k].x, v = points[k].y;
    if (u < uv_min_.x || u > uv_max_.x || v < uv_min_.y || v > uv_max_.y) continue;
    if (!std::isfinite(u) || !std::isfinite(v)) {
      inside[k] = contains(u, v) ? 1 : 0;
      continue;
    }
    std::int64_t winding = 0;
    bool near = false;
    const double reach = 3.0 * margin;
    for (const SlabEdge& e : slabs.slab(slabs.slab_of(u))) {
      // The near band lies within the edge's v-range grown by twice the
      // margin (and the interpolation's rounding, far below a third). Every
      // coordinate is finite here, so min and max need no NaN rule. An edge
      // wholly below the point by more than that is neither near nor crossed
      // above it (its crossing height rounds to within a few units in the
      // last place of its ends).
      if (v > e.high + reach) continue;
      const bool beside = v >= e.low - reach;
      if (beside) {
        const BoundaryPoint a{e.au, e.av, 0, 0, 0}, b{e.bu, e.bv, 0, 0, 0};
        const std::optional<NearInterval> band = near_interval(a, b, u, margin);
        if (band && band->lo <= v && v <= band->hi) {
          near = true;
          break;
        }
      }
      const bool rightwards = e.au <= u && u < e.bu, leftwards = e.bu <= u && u < e.au;
      if (!(rightwards || leftwards)) continue;
      // Wholly above the point, the crossing is above it too.
      if (!beside || e.av + (u - e.au) * (e.bv - e.av) / (e.bu - e.au) > v) winding += leftwards ? 1 : -1;
    }
    inside[k] = near ? (contains(u, v) ? 1 : 0) : (winding > 0 ? 1 : 0);
  }
  return inside;
}

UvBits UvBits::of(double u, double v) {
  return {std::bit_cast<std::uint64_t>(u), std::bit_cast<std::uint64_t>(v)};
}

std::size_t UvBitsHash::operator()(const UvBits& key) const noexcept {
  const std::size_t h = std::hash<std::uint64_t>{}(key.u);
  return base::hash_combine(h, std::hash<std::uint64_t>{}(key.v));
}

}  // namespace vantorel::kernel::mesh
