/*
 * Turns the polygon loops of a loaded model into loops of shared vertex keys, with tolerances
 * derived from the model's extent and length unit. Points referenced by loops are gathered first,
 * then merged through a grid of tolerance-sized cells, and the loops are rewritten with the
 * surviving keys. Edges are counted only after that, because two loops share an edge only when
 * they name the same two keys. Edges used once are then searched for other boundary vertices lying
 * on them, and those vertices are inserted into the loops. Points are keyed by their instance
 * number throughout, and the work goes through keys in sorted order wherever the order would
 * affect the result.
 */
#include "kernel/io/load/faceted_welding.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "base/hash_mix.hpp"
#include "base/saturating_cast.hpp"
#include "kernel/io/imported/tolerances.hpp"
#include "kernel/io/load/step_units.hpp"

namespace vantorel::kernel::io::load {

namespace {

namespace e = entities;

using Cell = std::array<std::int64_t, 3>;
// Each coordinate is mixed in before a multiplication, so its place matters: (1, 0, 0) and (0, 1,
// 0) hash differently. The unsigned arithmetic may wrap; a collision costs time but not
// correctness, since the map still compares whole cells.
struct CellHash {
  std::size_t operator()(const Cell& c) const {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::int64_t v : c) h = (h ^ static_cast<std::uint64_t>(v)) * 0x100000001b3ull;
    return static_cast<std::size_t>(h);
  }
};

using EdgeKey = std::pair<std::uint64_t, std::uint64_t>;
// Scrambling the first key before the xor keeps neighbouring pairs apart; a plain xor would send
// (2, 3) and (4, 5) both to 1.
struct EdgeHash {
  std::size_t operator()(const EdgeKey& k) const {
    return std::hash<std::uint64_t>()(base::fibonacci_hash(k.first) ^ k.second);
  }
};

// Cell numbers may sit at the limits of the 64-bit range after saturation, where a signed addition
// of ±1 would be undefined behaviour. A wrapped neighbour does no harm, as the distance test in
// weld still decides.
std::int64_t wrapping_add(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

// Takes just the points that some loop uses. A reference without a point is skipped here, and
// cleaned_loop later refuses the loop for that reason. Missing coordinates read as zero: (1., 2.)
// becomes (1, 2, 0).
FacetedPointMap referenced_points(const LoadedStepModel& model) {
  FacetedPointMap points;
  const auto& table = model.table<e::CartesianPointHolder>();
  if (table.empty()) return points;
  for (const auto& [id, loop] : model.table<e::PolyLoopRecord>()) {
    for (std::uint64_t ref : loop.polygon) {
      const auto found = table.find(ref);
      if (found == table.end()) continue;
      const e::CoordinateList& c = found->second.coordinates;
      auto at = [&](std::size_t i) { return i < c.size() ? c[i] : 0.0; };
      points[ref] = Point3(at(0), at(1), at(2));
    }
  }
  return points;
}

// NaN coordinates are left out of the extents. With no points at all the extents stay infinite,
// and so does the diagonal.
double model_diagonal(const FacetedPointMap& points) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  double lo[3] = {inf, inf, inf}, hi[3] = {-inf, -inf, -inf};
  for (const auto& [key, p] : points)
    for (int k = 0; k < 3; ++k) {
      if (std::isnan(p[k])) continue;
      lo[k] = std::min(lo[k], p[k]);
      hi[k] = std::max(hi[k], p[k]);
    }
  const double dx = hi[0] - lo[0], dy = hi[1] - lo[1], dz = hi[2] - lo[2];
  return std::sqrt((dx * dx + dy * dy) + dz * dz);
}

// Each context contributes its first unit that resolves to a length; the largest scale wins,
// whatever order the contexts come in. Without a length unit the scale is 1.
double unit_scale(const LoadedStepModel& model) {
  std::optional<double> best;
  for (const auto& [context, units] : model.context_units) {
    for (std::uint64_t unit : units) {
      if (const auto s = length_unit_scale(model, unit, 0)) {
        if (!best || *s > *best) best = *s;
        break;
      }
    }
  }
  return best.value_or(1.0);
}

// Maps every key to its representative, itself included. Points are compared with representatives
// only, so merging does not chain: at tolerance 1, with x = 0, 0.8 and 1.6, the second joins the
// first, and the third, 1.6 away from it, stays on its own. Keys are visited in ascending order to
// keep the outcome independent of hash order.
std::unordered_map<std::uint64_t, std::uint64_t> weld(const FacetedPointMap& points, double tol) {
  std::vector<std::uint64_t> keys;
  keys.reserve(points.size());
  for (const auto& [key, p] : points) keys.push_back(key);
  std::sort(keys.begin(), keys.end());
  std::unordered_map<Cell, std::vector<std::uint64_t>, CellHash> grid;
  std::unordered_map<std::uint64_t, std::uint64_t> map;
  for (std::uint64_t k : keys) {
    const Point3& p = faceted_point(points, k);
    const Cell cell{base::saturating_cast<std::int64_t>(std::floor(p.x / tol)),
                    base::saturating_cast<std::int64_t>(std::floor(p.y / tol)),
                    base::saturating_cast<std::int64_t>(std::floor(p.z / tol))};
    std::optional<std::uint64_t> winner;
    if (!grid.empty()) {
      // Two points within the tolerance differ by at most one cell on each axis, so 27 cells
      // suffice. The first match in this scan wins, which need not be the nearest.
      for (std::int64_t i = -1; i <= 1 && !winner; ++i)
        for (std::int64_t j = -1; j <= 1 && !winner; ++j)
          for (std::int64_t l = -1; l <= 1 && !winner; ++l) {
            const auto found = grid.find(Cell{wrapping_add(cell[0], i), wrapping_add(cell[1], j),
                                              wrapping_add(cell[2], l)});
            if (found == grid.end()) continue;
            for (std::uint64_t r : found->second) {
              const Point3& q = faceted_point(points, r);
              const double d = std::sqrt(((q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y)) +
                                         (q.z - p.z) * (q.z - p.z));
              // False for a NaN distance, so a point with a NaN coordinate joins no other.
              if (tol >= d) {
                winner = r;
                break;
              }
            }
          }
    }
    if (winner) {
      map[k] = *winner;
    } else {
      map[k] = k;
      grid[cell].push_back(k);
    }
  }
  return map;
}

// Welding can make neighbours in a loop equal; such runs collapse, also across the closing edge.
// Keys 1 2 2 3 1 become 1 2 3, while 1 2 3 2 keeps its separated repeat and is refused.
std::optional<std::vector<std::uint64_t>> cleaned_loop(
    const std::vector<std::uint64_t>& refs,
    const std::unordered_map<std::uint64_t, std::uint64_t>& weld_map) {
  std::vector<std::uint64_t> out;
  for (std::uint64_t ref : refs) {
    const auto found = weld_map.find(ref);
    if (found == weld_map.end()) return std::nullopt;
    if (out.empty() || out.back() != found->second) out.push_back(found->second);
  }
  while (out.size() >= 2 && out.back() == out.front()) out.pop_back();
  const std::set<std::uint64_t> distinct(out.begin(), out.end());
  if (distinct.size() < 3 || distinct.size() != out.size()) return std::nullopt;
  return out;
}

}  // namespace

FacetedLoops prepare_faceted_loops(const LoadedStepModel& model) {
  FacetedLoops result;
  result.points = referenced_points(model);
  const double diagonal = model_diagonal(result.points);
  const double scale = unit_scale(model);
  const double t1 = diagonal * kWeldDiagonalFraction, t2 = kMinWeldDistance / scale;
  // With infinite coordinates the diagonal can be NaN, and std::max would return that NaN as its
  // first argument. Dividing by the scale turns a length into file units.
  result.weld_tolerance = std::isnan(t1) ? t2 : std::max(t1, t2);
  result.flat_tolerance = kFlatTolerance / scale;
  const double tol = result.weld_tolerance;

  const auto weld_map = weld(result.points, tol);
  for (const auto& [id, loop] : model.table<e::PolyLoopRecord>())
    result.welded_loops[id] = cleaned_loop(loop.polygon, weld_map);

  // Keyed by the smaller key first, so an edge counts as the same one whichever way a loop runs
  // along it.
  std::unordered_map<EdgeKey, std::uint64_t, EdgeHash> uses;
  for (const auto& [id, keys] : result.welded_loops) {
    if (!keys) continue;
    for (std::size_t i = 0; i < keys->size(); ++i) {
      const std::uint64_t a = (*keys)[i], b = (*keys)[(i + 1) % keys->size()];
      ++uses[{std::min(a, b), std::max(a, b)}];
    }
  }
  // Free edges in ascending key order so that the search below (and the
  // splits it finds) never depends on hash order.
  std::vector<EdgeKey> free_edges;
  for (const auto& [edge, count] : uses)
    if (count == 1) free_edges.push_back(edge);
  std::sort(free_edges.begin(), free_edges.end());
  std::vector<std::uint64_t> boundary;
  for (const EdgeKey& edge : free_edges) {
    boundary.push_back(edge.first);
    boundary.push_back(edge.second);
  }
  std::sort(boundary.begin(), boundary.end());
  boundary.erase(std::unique(boundary.begin(), boundary.end()), boundary.end());
  // The binary search below relies on this order to bring the x values into ascending sequence. xs
  // runs parallel to boundary, so neither may be reordered on its own afterwards.
  order_boundary_vertices(boundary, result.points);
  std::vector<double> xs;
  xs.reserve(boundary.size());
  for (std::uint64_t v : boundary) xs.push_back(faceted_point(result.points, v).x);

  std::unordered_map<EdgeKey, std::vector<std::uint64_t>, EdgeHash> splits;
  for (const auto& [a, b] : free_edges) {
    const Point3& pa = faceted_point(result.points, a);
    const Point3& pb = faceted_point(result.points, b);
    const Vector3 d = pb - pa;
    const double l2 = (d.x * d.x + d.y * d.y) + d.z * d.z;
    // An edge no longer than the tolerance has no interior in which to place a vertex.
    if (tol * tol >= l2 || std::isnan(l2)) continue;
    const double length = std::sqrt(l2);
    const double lo = std::fmin(pa.x, pb.x) - tol, hi = std::fmax(pa.x, pb.x) + tol;
    std::vector<SplitPoint> found;
    auto first = std::partition_point(xs.begin(), xs.end(), [&](double x) { return !(x >= lo); });
    for (auto it = first; it != xs.end() && *it <= hi; ++it) {
      const std::uint64_t v = boundary[static_cast<std::size_t>(it - xs.begin())];
      if (v == a || v == b) continue;
      const Point3& q = faceted_point(result.points, v);
      // t is the fraction along the edge and s the distance from a. For an edge from (0,0,0) to
      // (10,0,0) and q = (4,0,0), t = 40 / 100 = 0.4 and s = 4. Vertices within the tolerance of
      // either end are passed over.
      const double t = (d.x * (q.x - pa.x) + d.y * (q.y - pa.y) + d.z * (q.z - pa.z)) / l2;
      const double s = t * length;
      if (!(tol < s && s < length - tol)) continue;
      const Point3 foot = pa + d * t;
      if (!(tol >= core::distance(q, foot))) continue;
      found.push_back({t, v});
    }
    if (found.empty()) continue;
    order_split_points(found);
    std::vector<std::uint64_t> vertices;
    for (const SplitPoint& s : found) vertices.push_back(s.vertex);
    splits[{a, b}] = std::move(vertices);
  }

  if (!splits.empty()) {
    for (auto& [id, keys] : result.welded_loops) {
      if (!keys) continue;
      const std::set<std::uint64_t> before(keys->begin(), keys->end());
      std::vector<std::uint64_t> repaired;
      for (std::size_t i = 0; i < keys->size(); ++i) {
        const std::uint64_t a = (*keys)[i], b = (*keys)[(i + 1) % keys->size()];
        repaired.push_back(a);
        const auto found = splits.find({std::min(a, b), std::max(a, b)});
        if (found == splits.end()) continue;
        std::vector<std::uint64_t> along = found->second;
        // Splits are stored for the direction from lower to higher key. A loop that runs from 5 to
        // 2 past stored splits 8 9 must receive them as 9 8.
        if (a > b) std::reverse(along.begin(), along.end());
        for (std::uint64_t v : along) {
          // A vertex the loop already had is not inserted again, or the loop would touch itself
          // there.
          if (before.contains(v)) continue;
          repaired.push_back(v);
          result.inserted_vertices.insert({id, v});
        }
      }
      *keys = std::move(repaired);
    }
  }
  return result;
}

}  // namespace vantorel::kernel::io::load
