/*
 * Joins loops of one face that meet in a single vertex by adding an edge between them, until no
 * such pair is left. bridge_touching_loops finds a pair with shared_vertex and hands it to
 * bridge_pair, which tests possible bridges against the (u, v) polygons of the loops and replaces
 * the pair by new loops built around the bridge. Vertices and edges are matched by id, not by
 * position, so a bridge reuses the vertices it ends at. A success reorders the loop list, so pair
 * indices hold for one pass only.
 */
#include "kernel/solid/divide/bridge.hpp"

#include <algorithm>
#include <cmath>

#include "base/total_order.hpp"
#include "kernel/geometry/exact_point.hpp"
#include "kernel/geometry/polygon.hpp"
#include "kernel/geometry/surface_search.hpp"
#include "kernel/solid/intersection/tolerances.hpp"

namespace vantorel::kernel::solid {

namespace {

constexpr std::size_t kMaxPasses = 16;

// The vertex gives the 3-D distance and becomes an end of the new edge; uv serves the crossing and
// inside tests and the curve.
struct BridgeEnd {
  topology::Vertex vertex;
  Point2 uv;
};

// a and b index the two end lists built in bridge_pair, not the loops' own vertices.
struct Candidate {
  double distance;
  std::size_t a, b;
};

std::unordered_set<topology::VertexId> vertex_ids(const WorkingWire& wire) {
  std::unordered_set<topology::VertexId> ids;
  for (const topology::Vertex& v : wire_vertices(wire)) ids.insert(v.id());
  return ids;
}

std::vector<BridgeEnd> bridge_end_candidates(const WorkingWire& loop, const WorkingWire& other,
                                             const geometry::Surface& surface) {
  const std::unordered_set<topology::VertexId> others = vertex_ids(other);
  std::vector<BridgeEnd> ends;
  for (const topology::Vertex& v : wire_vertices(loop)) {
    if (others.contains(v.id())) continue;
    const Point3 p = v.point();
    // The nearest parameters stand in when the first search finds none. A vertex with neither
    // offers no end, and an empty list leaves bridge_pair without candidates, so it fails.
    std::optional<Point2> uv = geometry::find_parameter(surface, p, std::nullopt, 100);
    if (!uv) uv = geometry::nearest_parameter(surface, p, std::nullopt, 100);
    if (uv) ends.push_back({v, *uv});
  }
  return ends;
}

double cross2(const core::Vector2& a, const core::Vector2& b) { return a.x * b.y - a.y * b.x; }

// Solves p + t·d = a0 + s·e for the polygon segments; t and s both within [0, 1] mean a crossing.
// With p = (0, 0), q = (2, 0), a0 = (1, −1) and a1 = (1, 1), den is 4 and t = s = 0.5, so the
// bridge is refused.
bool crosses_some_polygon(const std::vector<UvPolygon>& polygons, const Point2& p, const Point2& q) {
  const core::Vector2 d = q - p;
  for (const UvPolygon& poly : polygons) {
    for (std::size_t k = 0; k + 1 < poly.size(); ++k) {
      const Point2& a0 = poly[k];
      const Point2& a1 = poly[k + 1];
      // The bridge ends on polygon vertices, so the segments meeting there touch it by design;
      // without this skip they would rule out the bridge.
      if (core::distance(a0, p) < kBridgeEndReach || core::distance(a0, q) < kBridgeEndReach ||
          core::distance(a1, p) < kBridgeEndReach || core::distance(a1, q) < kBridgeEndReach)
        continue;
      const core::Vector2 e = a1 - a0;
      const double den = d.x * e.y - d.y * e.x;
      // Parallel segments have no single crossing point, and dividing by a den near zero would
      // give meaningless t and s.
      if (std::abs(den) <= kDivisionFloor) continue;
      const double t = cross2(a0 - p, e) / den;
      const double s = cross2(a0 - p, d) / den;
      if (t >= -kBridgeCrossSlack && t <= 1.0 + kBridgeCrossSlack && s >= -kBridgeCrossSlack &&
          s <= 1.0 + kBridgeCrossSlack)
        return true;
    }
  }
  return false;
}

// A containing polygon adds 1 when its signed area is positive and takes 1 away otherwise. A point
// within the outer loop sums to 1, but within one of its holes to 1 − 1 = 0, which rejects the
// bridge.
bool runs_inside(const std::vector<UvPolygon>& polygons, const Point2& p, const Point2& q) {
  const core::Vector2 d = q - p;
  for (const double f : {0.25, 0.5, 0.75}) {
    const Point2 x = p + d * f;
    int winding = 0;
    for (const UvPolygon& poly : polygons) {
      if (!geometry::polygon_contains_point_2d(poly, x.x, x.y)) continue;
      winding += signed_area(poly) > 0.0 ? 1 : -1;
    }
    if (winding != 1) return false;
  }
  return true;
}

std::optional<std::vector<WorkingEdge>> rotate_loop_to_vertex(const WorkingWire& loop,
                                                              const topology::Vertex& v) {
  std::vector<WorkingEdge> edges(loop.begin(), loop.end());
  const auto first = std::find_if(edges.begin(), edges.end(),
                                  [&](const WorkingEdge& e) { return e.front().id() == v.id(); });
  if (first == edges.end()) return std::nullopt;
  // Edges A→V, V→B, B→A become V→B, B→A, A→V for v = V, so the sequence both starts and ends at v.
  // bridge_pair relies on this when it joins two loops there.
  std::rotate(edges.begin(), first, edges.end());
  return edges;
}

std::optional<std::size_t> position_ending_at(const std::vector<WorkingEdge>& edges,
                                              const topology::Vertex& v) {
  for (std::size_t k = 0; k < edges.size(); ++k)
    if (edges[k].back().id() == v.id()) return k;
  return std::nullopt;
}

// Unknown gives way to the other side, and two Unknowns stay Unknown. And with Or has no common
// answer, so the pair cannot be joined.
std::optional<FaceStatus> combined_side(FaceStatus a, FaceStatus b) {
  if (a == FaceStatus::Unknown) return b;
  if (b == FaceStatus::Unknown || a == b) return a;
  return std::nullopt;
}

// Constant-time removal that puts the last loop in the gap, so the order of the list is not kept.
// The test avoids moving a loop onto itself.
void swap_remove(FaceLoops<BooleanCurve>& loops, std::size_t index) {
  if (index + 1 != loops.size()) loops[index] = std::move(loops.back());
  loops.pop_back();
}

// One bridge for the touching pair (i, j) at V; false when the face cannot
// be bridged.
bool bridge_pair(const topology::Shared<geometry::Surface>& handle, const geometry::Surface& surface,
                 FaceLoops<BooleanCurve>& loops, std::size_t i, std::size_t j,
                 const topology::Vertex& v, PolylineCache& cache, const BridgeCurveMaker& make_curve,
                 const BooleanTolerances& tol) {
  // Polygons of all loops are needed, not just of i and j, because the bridge must also clear the
  // other holes. They are built anew per call since an earlier bridge has changed the loops.
  std::vector<UvPolygon> polygons;
  for (const auto& loop : loops) {
    std::optional<UvPolygon> polygon = loop_uv_polygon(handle, loop.wire, cache, tol);
    if (!polygon) return false;
    polygons.push_back(std::move(*polygon));
  }
  const std::vector<BridgeEnd> ends_a = bridge_end_candidates(loops[i].wire, loops[j].wire, surface);
  const std::vector<BridgeEnd> ends_b = bridge_end_candidates(loops[j].wire, loops[i].wire, surface);
  std::vector<Candidate> candidates;
  for (std::size_t a = 0; a < ends_a.size(); ++a)
    for (std::size_t b = 0; b < ends_b.size(); ++b)
      candidates.push_back(
          {core::distance(ends_a[a].vertex.point(), ends_b[b].vertex.point()), a, b});
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& x, const Candidate& y) {
    return base::total_order_less(x.distance, y.distance);
  });
  const Candidate* chosen = nullptr;
  for (const Candidate& c : candidates) {
    const Point2 p = ends_a[c.a].uv, q = ends_b[c.b].uv;
    if (crosses_some_polygon(polygons, p, q) || !runs_inside(polygons, p, q)) continue;
    chosen = &c;
    break;
  }
  if (!chosen) return false;
  const BridgeEnd& a = ends_a[chosen->a];
  const BridgeEnd& b = ends_b[chosen->b];
  std::optional<BooleanCurve> curve = make_curve(surface, a.uv, b.uv);
  if (!curve) return false;
  // The existing vertices are passed on so that their ids still match when the loops are cut at a
  // and b below.
  auto made = WorkingEdge::try_new(a.vertex, b.vertex, topology::Shared<BooleanCurve>(std::move(*curve)));
  if (!made) return false;
  const WorkingEdge bridge = std::move(made).value();

  // These are rotated copies. The loops themselves stay untouched until the removal further down,
  // after the last check that can return false.
  const auto r1 = rotate_loop_to_vertex(loops[i].wire, v);
  const auto r2 = rotate_loop_to_vertex(loops[j].wire, v);
  if (!r1 || !r2) return false;
  const auto k1 = position_ending_at(*r1, a.vertex);
  const auto k2 = position_ending_at(*r2, b.vertex);
  if (!k1 || !k2) return false;
  const auto at = [](const std::vector<WorkingEdge>& e, std::size_t k) {
    return e.begin() + static_cast<std::ptrdiff_t>(k);
  };
  // With r1 = V→A, A→B, B→V, r2 = V→C, C→D, D→V and a bridge A→D, k1 is 0 and k2 is 1. Then w1 is
  // V→A, A→D, D→V and w2 is A→B, B→V, V→C, C→D, D→A.
  std::vector<WorkingEdge> w1(r1->begin(), at(*r1, *k1 + 1));
  w1.push_back(bridge);
  w1.insert(w1.end(), at(*r2, *k2 + 1), r2->end());
  std::vector<WorkingEdge> w2(at(*r1, *k1 + 1), r1->end());
  w2.insert(w2.end(), r2->begin(), at(*r2, *k2 + 1));
  w2.push_back(bridge.inverse());

  const std::optional<FaceStatus> side = combined_side(loops[i].status, loops[j].status);
  if (!side) return false;
  // The larger index goes first. With loops 0 and 2 of three, removing 0 first would move loop 2
  // into slot 0 and leave index 2 past the end.
  swap_remove(loops, std::max(i, j));
  swap_remove(loops, std::min(i, j));
  // Loops i and j may share further vertices besides V, and a joined wire can then pass one of
  // them twice; the split turns it into simple loops.
  for (const auto* w : {&w1, &w2})
    for (WorkingWire& piece : split_at_repeated_vertices(*w))
      loops.push_back(BoundaryWire<BooleanCurve>{std::move(piece), *side});
  return true;
}

}  // namespace

// This maker never returns none; the optional is there to fit BridgeCurveMaker.
std::optional<BooleanCurve> parameter_line_curve(const geometry::Surface& surface,
                                                 const Point2& from, const Point2& to) {
  return BooleanCurve(geometry::Curve(
      geometry::ParameterCurve(geometry::UvCurve(geometry::Line<Point2>{from, to}), surface)));
}

std::optional<topology::Vertex> shared_vertex(const WorkingWire& a, const WorkingWire& b) {
  std::unordered_set<topology::EdgeId> edges;
  for (const WorkingEdge& e : a) edges.insert(e.id());
  // Loops with a common edge are neighbours, not a touching pair. This also keeps two loops that
  // both carry a bridge from being paired again.
  for (const WorkingEdge& e : b)
    if (edges.contains(e.id())) return std::nullopt;
  const std::unordered_set<topology::VertexId> in_b = vertex_ids(b);
  for (const topology::Vertex& v : wire_vertices(a))
    if (in_b.contains(v.id())) return v;
  return std::nullopt;
}

std::vector<WorkingWire> split_at_repeated_vertices(const std::vector<WorkingEdge>& edges) {
  WorkingWire whole(edges);
  // The whole wire, moved into the answer (a braced list would copy it).
  const auto just_whole = [&whole] {
    std::vector<WorkingWire> out;
    out.push_back(std::move(whole));
    return out;
  };
  // Repeats found in one sorted list of ids rather than a hash set.
  std::vector<topology::VertexId> ids;
  for (const topology::Vertex& v : wire_vertices(whole)) ids.push_back(v.id());
  std::sort(ids.begin(), ids.end());
  if (std::adjacent_find(ids.begin(), ids.end()) == ids.end()) return just_whole();
  std::vector<WorkingWire> pieces;
  std::vector<WorkingEdge> stack;
  // Once an edge ends where a stacked edge starts, the run between them is closed and is cut off.
  // For A→B, B→C, C→B, B→A the third edge cuts off B→C, C→B, and the fourth closes A→B, B→A.
  for (const WorkingEdge& e : edges) {
    stack.push_back(e);
    const topology::VertexId end = e.back().id();
    const auto start = std::find_if(stack.begin(), stack.end(),
                                    [&](const WorkingEdge& s) { return s.front().id() == end; });
    if (start == stack.end()) continue;
    pieces.emplace_back(std::vector<WorkingEdge>(start, stack.end()));
    stack.erase(start, stack.end());
  }
  // Leftover edges mean the walk did not close, so the pieces are dropped in favour of the uncut
  // wire.
  if (!stack.empty()) return just_whole();
  return pieces;
}

// An empty loop has no foreign edge and gives false.
bool loop_has_foreign_edge(const std::unordered_set<topology::EdgeId>& edges,
                           const WorkingWire& loop) {
  return std::any_of(loop.begin(), loop.end(),
                     [&](const WorkingEdge& e) { return !edges.contains(e.id()); });
}

std::optional<FaceLoops<BooleanCurve>> bridge_touching_loops(
    const topology::Shared<geometry::Surface>& surface, FaceLoops<BooleanCurve> loops,
    PolylineCache& cache, const BridgeCurveMaker& make_curve, const BooleanTolerances& tol) {
  const geometry::Surface copy = surface.get();
  for (std::size_t pass = 0;; ++pass) {
    // A pass that finds no pair is needed to succeed, so a sixteenth bridge is made but then
    // discarded with the rest.
    if (pass == kMaxPasses) return std::nullopt;
    std::optional<std::pair<std::size_t, std::size_t>> pair;
    std::optional<topology::Vertex> v;
    // The search restarts from the first loop on each pass because bridge_pair moves loops about.
    // Both loops stop as soon as pair is set, which keeps v the vertex of that pair.
    for (std::size_t i = 0; i < loops.size() && !pair; ++i)
      for (std::size_t j = i + 1; j < loops.size() && !pair; ++j)
        if ((v = shared_vertex(loops[i].wire, loops[j].wire))) pair = {i, j};
    if (!pair) return loops;
    if (!bridge_pair(surface, copy, loops, pair->first, pair->second, *v, cache, make_curve, tol))
      return std::nullopt;
  }
}

}  // namespace vantorel::kernel::solid
