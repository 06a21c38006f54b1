/*
 * Sorts view points and segments into square cells, so that asking what lies within a distance of
 * a point looks at nearby cells instead of the whole drawing. Welding gives points that coincide
 * one index in a list the caller keeps. An inserted segment goes into a chain of chunks for each
 * cell it may touch, held in a flat window table if one was set before the first insertion, else
 * in a hash map. The segment queries share one search and differ in the test they hand it; a hit
 * moves a hint kept in the grid, from which the next query starts. Polyline thinning and a
 * silhouette test for surfaces of revolution stand apart from the grids.
 */
#include "core/drawing/projection/grids.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/checked.hpp"
#include "base/hash_mix.hpp"
#include "base/panic.hpp"
#include "base/saturating_cast.hpp"
#include "core/drawing/projection/tolerances.hpp"

namespace vantorel::core::drawing::projection {

namespace {

// Each thread has its own salt, starting at 0. A table hashed with it must be asked under the salt
// it was filled under: after a change, or from a thread with another salt, look-ups go to the
// wrong buckets.
thread_local std::uint64_t grid_hash_salt = 0;

// Both ends are included.
struct CellRange {
  std::int64_t lo, hi;
};

// The cells from value − t to value + t (empty when lo > hi, as with NaN).
CellRange cell_range(double w, double t, double cell) {
  return {grid_cell_of(w - t, cell), grid_cell_of(w + t, cell)};
}

// Loops over [lo, hi] without overflowing at the integer's top.
template <class F>
bool for_each_in(CellRange r, F&& f) {
  if (r.lo > r.hi) return false;
  for (std::int64_t i = r.lo;; ++i) {
    // A true from f stops the loop and is passed up, so nested loops end at the first hit.
    if (f(i)) return true;
    if (i == r.hi) return false;
  }
}

double distance(double au, double av, double bu, double bv) {
  const double du = au - bu, dv = av - bv;
  return std::sqrt(du * du + dv * dv);
}

}  // namespace

// The second coordinate is shifted before mixing so that equal coordinates do not cancel: with
// salt 0, every cell (k, k) would otherwise hash to 0.
std::size_t GridCellHash::operator()(const GridCell& cell) const noexcept {
  const auto a = static_cast<std::uint64_t>(cell.first);
  const auto b = static_cast<std::uint64_t>(cell.second);
  return static_cast<std::size_t>(base::splitmix64_finaliser(a ^ grid_hash_salt) ^
                                  base::splitmix64_finaliser(b + base::kGoldenRatio64));
}

void set_grid_hash_salt(std::uint64_t salt) noexcept { grid_hash_salt = salt; }

// Floor, not truncation, keeps the cells equally wide across zero: with cell 2, −0.5 falls in cell
// −1 and 0.5 in cell 0. Values beyond the integer's range gather in its extreme cells, which is
// why neighbour searches must not step past them.
std::int64_t grid_cell_of(double w, double cell) {
  return base::saturating_cast<std::int64_t>(std::floor(w / cell));
}

// Returns the index of the first stored point found within the tolerance, not the nearest, or
// appends p. The cells hold indices into `points`, so successive calls must pass the same list
// with its entries in place. The cell must be no smaller than the tolerance, or a match could lie
// outside the 3 × 3 cells searched. A welded point is not stored, so welds do not creep: with
// tolerance 1, points at 0, 0.9 and 1.8 on a line get indices 0, 0 and 1.
std::size_t PointWeldGrid::weld(Point2 p, std::vector<Point2>& points) {
  const std::int64_t cu = grid_cell_of(p.x, cell);
  const std::int64_t cv = grid_cell_of(p.y, cell);
  if (!cells.empty()) {
    const double tol2 = tolerance * tolerance;
    for (int di = -1; di <= 1; ++di) {
      for (int dj = -1; dj <= 1; ++dj) {
        // Cells beyond the saturated extremes do not exist.
        if ((di < 0 && cu == INT64_MIN) || (di > 0 && cu == INT64_MAX)) continue;
        if ((dj < 0 && cv == INT64_MIN) || (dj > 0 && cv == INT64_MAX)) continue;
        const auto found = cells.find({cu + di, cv + dj});
        if (found == cells.end()) continue;
        for (std::size_t k : found->second) {
          const Point2& q = base::checked_at(points, k);
          const double du = q.x - p.x, dv = q.y - p.y;
          if (tol2 >= du * du + dv * dv) return k;
        }
      }
    }
  }
  const std::size_t n = points.size();
  points.push_back(p);
  cells[{cu, cv}].push_back(n);
  return n;
}

namespace {

// The place of cell (i, j) in the window's table, or none outside it.
std::optional<std::size_t> window_place(const SegmentGrid::Window& w, std::int64_t i, std::int64_t j) {
  // Must come before the unsigned differences, which would wrap for a cell below the window's
  // first.
  if (i < w.first.first || j < w.first.second) return std::nullopt;
  // Differences taken as unsigned: exact for i ≥ first even where the signed
  // one would overflow.
  const std::uint64_t di = static_cast<std::uint64_t>(i) - static_cast<std::uint64_t>(w.first.first);
  const std::uint64_t dj = static_cast<std::uint64_t>(j) - static_cast<std::uint64_t>(w.first.second);
  if (di >= w.nu || dj >= w.nv) return std::nullopt;
  // Row by row along the second coordinate: in a window from (10, 20) with nv = 4, cell (12, 21)
  // has place 2·4 + 1 = 9.
  return static_cast<std::size_t>(di) * w.nv + static_cast<std::size_t>(dj);
}

}  // namespace

void SegmentGrid::hold_window(GridCell first, std::size_t nu, std::size_t nv) {
  // Refused once a segment is stored: the window takes precedence in look-ups and would hide what
  // the map already holds for its cells. Dividing tests nu·nv against the limit without overflow.
  // After a refusal the grid goes on with the cells it had.
  if (last || nu == 0 || nv == 0 || nu > kWindowCells / nv) return;
  window.first = first;
  window.nu = nu;
  window.nv = nv;
  window.lists.assign(nu * nv, {});
}

const SegmentGrid::Chain* SegmentGrid::list_at(std::int64_t i, std::int64_t j) const {
  if (const auto place = window_place(window, i, j)) {
    // Inside the window the table alone decides, since insert puts nothing for these cells in the
    // map.
    const Chain& chain = window.lists[*place];
    return chain.head == kNoChunk ? nullptr : &chain;
  }
  const auto found = cells.find({i, j});
  return found == cells.end() ? nullptr : &found->second;
}

void SegmentGrid::append(Chain& chain, const Segment& s) {
  if (chain.tail == kNoChunk || chunk(chain.tail).count == kChunkSegments) {
    // kNoChunk marks the end of a chain, so it can't be given out as a chunk's number.
    if (chunk_count == kNoChunk) base::panic("a segment grid cannot number more than 2^32 − 1 chunks");
    if (chunk_count % kBlockChunks == 0) blocks.push_back(std::make_unique_for_overwrite<Chunk[]>(kBlockChunks));
    const std::uint32_t made = chunk_count++;
    // The block is allocated for overwriting, so count and next are set before the chunk is linked
    // or read.
    chunk(made).count = 0;
    chunk(made).next = kNoChunk;
    if (chain.tail == kNoChunk) chain.head = made;
    else chunk(chain.tail).next = made;
    chain.tail = made;
  }
  Chunk& tail = chunk(chain.tail);
  tail.segments[tail.count++] = s;
}

// Files the segment under every cell of its bounding box, not just those it crosses: from cell (0,
// 0) to (3, 3) that is 16 chains. A search may therefore meet the same segment several times.
void SegmentGrid::insert(Point2 p, Point2 q) {
  const std::int64_t au = grid_cell_of(p.x, cell), av = grid_cell_of(p.y, cell);
  const std::int64_t bu = grid_cell_of(q.x, cell), bv = grid_cell_of(q.y, cell);
  const CellRange ri{std::min(au, bu), std::max(au, bu)};
  const CellRange rj{std::min(av, bv), std::max(av, bv)};
  const Segment s{p.x, p.y, q.x, q.y};
  last = s;
  for_each_in(ri, [&](std::int64_t i) {
    for_each_in(rj, [&](std::int64_t j) {
      if (const auto place = window_place(window, i, j)) append(window.lists[*place], s);
      else append(cells[{i, j}], s);
      return false;
    });
    return false;
  });
}

namespace {

// How many segments from the last answer on are asked before the cells.
constexpr std::size_t kAnsweredAhead = 3;

// Asks `judge` about the last segment inserted, then a few from the last hit on, then the cells
// within t, until one is accepted. The first two steps ignore distance and segments can repeat, so
// a judge must check the distance itself and bear being asked twice about one segment.
template <class Judge>
bool any_segment(const SegmentGrid& grid, Point2 point, double t, Judge&& judge) {
  if (!grid.last) return false;  // nothing stored yet
  if (grid.last && judge(*grid.last)) return true;
  std::uint32_t k = grid.answered_chunk, at = grid.answered_at;
  for (std::size_t asked = 0; asked < kAnsweredAhead && k != SegmentGrid::kNoChunk; ++asked) {
    const SegmentGrid::Chunk& c = grid.chunk(k);
    // Stepping on can leave `at` one past a chunk's last segment. A following chunk holds at least
    // one, as append makes a chunk only to fill it at once, so index 0 is valid there.
    if (at == c.count) {
      k = c.next;
      at = 0;
      if (k == SegmentGrid::kNoChunk) break;
    }
    const SegmentGrid::Chunk& here = grid.chunk(k);
    if (judge(here.segments[at])) {
      // Points asked in order along a line tend to be answered by the same or a following segment,
      // so the next search begins here.
      grid.answered_chunk = k;
      grid.answered_at = at;
      return true;
    }
    ++at;
  }
  const CellRange ri = cell_range(point.x, t, grid.cell);
  const CellRange rj = cell_range(point.y, t, grid.cell);
  if (ri.lo > ri.hi || rj.lo > rj.hi) return false;
  return for_each_in(ri, [&](std::int64_t i) {
    return for_each_in(rj, [&](std::int64_t j) {
      const SegmentGrid::Chain* found = grid.list_at(i, j);
      if (found == nullptr) return false;
      for (std::uint32_t c = found->head; c != SegmentGrid::kNoChunk;) {
        const SegmentGrid::Chunk& chunk = grid.chunk(c);
        for (std::uint32_t s = 0; s < chunk.count; ++s) {
          if (judge(chunk.segments[s])) {
            grid.answered_chunk = c;
            grid.answered_at = s;
            return true;
          }
        }
        c = chunk.next;
      }
      return false;
    });
  });
}

}  // namespace

namespace {

// Whether the point is one of the segment's ends.
bool ends_at(const SegmentGrid::Segment& s, Point2 point) {
  // Exact comparison: an end that differs by rounding does not count as the same point.
  return (s.pu == point.x && s.pv == point.y) || (s.qu == point.x && s.qv == point.y);
}

// How far the segment passes from the point (its nearest point to it).
[[gnu::always_inline]] inline double segment_distance(const SegmentGrid::Segment& s, Point2 point) {
  const double du = s.qu - s.pu, dv = s.qv - s.pv;
  const double len2 = du * du + dv * dv;
  double tau = 0.0;
  if (len2 > 0.0) {
    tau = ((point.x - s.pu) * du + (point.y - s.pv) * dv) / len2;
    // Past an end, the distance is to that end: for (0, 0)–(10, 0) and point (13, 4), tau 1.3
    // becomes 1 and the distance is 5. A segment of no length keeps tau 0 and is measured from its
    // single point.
    tau = std::clamp(tau, 0.0, 1.0);
  }
  return distance(point.x, point.y, s.pu + tau * du, s.pv + tau * dv);
}

// Whether the segment comes within t of the point anywhere along it.
bool segment_within(const SegmentGrid::Segment& s, Point2 point, double t) {
  return t >= segment_distance(s, point);
}

// Whether the segment is one of the polyline `own`'s, either way round.
bool is_own_segment(const SegmentGrid::Segment& s, std::span<const Point2> own) {
  for (std::size_t i = 0; i + 1 < own.size(); ++i) {
    const Point2 a = own[i], b = own[i + 1];
    if ((s.pu == a.x && s.pv == a.y && s.qu == b.x && s.qv == b.y) ||
        (s.pu == b.x && s.pv == b.y && s.qu == a.x && s.qv == a.y))
      return true;
  }
  return false;
}

}  // namespace

bool SegmentGrid::is_near(Point2 point, double t) const {
  return any_segment(*this, point, t,
                     [&](const Segment& s) { return segment_within(s, point, t); });
}

bool SegmentGrid::is_near_elsewhere(Point2 point, double t, std::span<const Point2> own) const {
  return any_segment(*this, point, t, [&](const Segment& s) {
    // The walk along `own` comes last, so it is made only for segments already found near.
    return !ends_at(s, point) && segment_within(s, point, t) && !is_own_segment(s, own);
  });
}

namespace {

// Whether the point lies within t of the segment and alongside it (between
// −5 % and 105 % of its length).
[[gnu::always_inline]] inline bool segment_alongside(const SegmentGrid::Segment& s, Point2 point,
                                                     double t) {
  const double du = s.qu - s.pu, dv = s.qv - s.pv;
  const double len2 = du * du + dv * dv;
  if (!(len2 > 0.0)) return t >= distance(point.x, point.y, s.pu, s.pv);
  double tau = ((point.x - s.pu) * du + (point.y - s.pv) * dv) / len2;
  // Negated so that a NaN tau is refused too. On a segment of length 10, a point 0.4 past the end
  // (tau 1.04) may count, one 0.6 past it (1.06) does not, however large t is.
  if (!(-0.05 <= tau && tau <= 1.05)) return false;
  tau = std::clamp(tau, 0.0, 1.0);
  return t >= distance(point.x, point.y, s.pu + tau * du, s.pv + tau * dv);
}

}  // namespace

bool SegmentGrid::covers(Point2 point, double t) const {
  return any_segment(*this, point, t,
                     [&](const Segment& s) { return segment_alongside(s, point, t); });
}

double SegmentGrid::distance_elsewhere(Point2 point, double t) const {
  double best = std::numeric_limits<double>::infinity();
  any_segment(*this, point, t, [&](const Segment& s) {
    if (!ends_at(s, point)) best = std::min(best, segment_distance(s, point));
    // Never accepting makes the search visit all the cells in reach, as a minimum needs;
    // nearest_elsewhere does the same.
    return false;
  });
  // The search also offers segments farther than t, so the bound is applied here; infinity means
  // none lies within it.
  return best <= t ? best : std::numeric_limits<double>::infinity();
}

std::optional<Point2> SegmentGrid::nearest_elsewhere(Point2 point, double t,
                                                     std::span<const Point2> own) const {
  // Starting at t makes the bound part of the comparison: a foot exactly t away still counts, and
  // no foot is returned when all are farther.
  double best = t;
  std::optional<Point2> foot;
  any_segment(*this, point, t, [&](const Segment& s) {
    if (ends_at(s, point) || is_own_segment(s, own)) return false;
    const double du = s.qu - s.pu, dv = s.qv - s.pv;
    const double len2 = du * du + dv * dv;
    const double tau =
        len2 > 0.0 ? std::clamp(((point.x - s.pu) * du + (point.y - s.pv) * dv) / len2, 0.0, 1.0)
                   : 0.0;
    const Point2 q{s.pu + tau * du, s.pv + tau * dv};
    const double dist = distance(point.x, point.y, q.x, q.y);
    if (dist <= best) best = dist, foot = q;
    return false;
  });
  return foot;
}

bool SegmentGrid::passes_elsewhere(Point2 point, double t, double meet) const {
  return any_segment(*this, point, std::max(t, meet), [&](const Segment& s) {
    if (ends_at(s, point)) return false;
    const double du = s.qu - s.pu, dv = s.qv - s.pv;
    const double len2 = du * du + dv * dv;
    if (len2 > 0.0) {
      const double tau = ((point.x - s.pu) * du + (point.y - s.pv) * dv) / len2;
      if (0.0 <= tau && tau <= 1.0 &&
          t >= distance(point.x, point.y, s.pu + tau * du, s.pv + tau * dv))
        return true;
    }
    return meet >= distance(point.x, point.y, s.pu, s.pv) ||
           meet >= distance(point.x, point.y, s.qu, s.qv);
  });
}

// Keeps the ends and, between two kept points, the point farthest from their chord if it strays by
// more than the tolerance, then treats both halves alike. The result is a subset of the input in
// its order. The tolerance must not be negative: the split relies on an index strictly between s
// and f to shrink the ranges.
std::vector<Point2> simplify_polyline(std::span<const Point2> points, double tolerance) {
  using P = Point2;
  const std::size_t n = points.size();
  if (n <= 2) return {points.begin(), points.end()};
  std::vector<char> kept(n, 0);
  kept[0] = kept[n - 1] = 1;
  std::vector<std::pair<std::size_t, std::size_t>> stack{{0, n - 1}};
  while (!stack.empty()) {
    const auto [s, f] = stack.back();
    stack.pop_back();
    if (f <= s + 1) continue;
    const P& ps = points[s];
    const P& pf = points[f];
    const double du = pf.x - ps.x, dv = pf.y - ps.y;
    const double len2 = du * du + dv * dv;
    double best = 0.0;
    std::size_t index = s;
    for (std::size_t i = s + 1; i < f; ++i) {
      const P& pi = points[i];
      double tau = 0.0;
      // On a closed polyline the first chord has no length; tau stays 0 and distances are taken
      // from the shared end, so the ring still splits at its farthest point.
      if (len2 > 0.0) tau = std::clamp(((pi.x - ps.x) * du + (pi.y - ps.y) * dv) / len2, 0.0, 1.0);
      const double d = distance(pi.x, pi.y, ps.x + tau * du, ps.y + tau * dv);
      if (d > best) {
        best = d;
        index = i;
      }
    }
    if (best > tolerance) {
      kept[index] = 1;
      stack.push_back({s, index});
      stack.push_back({index, f});
    }
  }
  std::vector<P> out;
  for (std::size_t i = 0; i < n; ++i)
    if (kept[i]) out.push_back(points[i]);
  return out;
}

// Judges by the middle point alone: it is on the silhouette when its direction out from the axis
// is nearly square to the line of sight. Both directions must be unit vectors and `points` not
// empty. With the axis along z and the view along x, a point offset along y gives 0 and passes,
// one offset along x gives 1 and fails.
bool lies_on_revolution_silhouette(std::span<const Point3> points, Point3 axis_point,
                                   Vector3 axis_direction, Vector3 view_direction) {
  if (std::abs(dot(axis_direction, view_direction)) > kAlongSight) return false;
  const Point3& p = base::checked_at(points, points.size() / 2);
  const Vector3 w = p - axis_point;
  const Vector3 r = w - axis_direction * dot(w, axis_direction);
  const double rho = magnitude(r);
  // A point on the axis has no outward direction to test.
  if (!(rho > kDegenerateLength) || !std::isfinite(rho)) return false;
  return std::abs(dot(view_direction, r * (1.0 / rho))) < kOnOutline;
}

}  // namespace vantorel::core::drawing::projection
