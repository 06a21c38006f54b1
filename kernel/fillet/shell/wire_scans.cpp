/*
 * Scans walked faces and stored wires, matching edges and vertices by identity and, where a curve
 * is given, by its nearness to an edge's vertices. Walks are passed by reference and used up: a
 * search that succeeds leaves its walk just past the match, so another scan continues with the
 * remaining edges, while a failed one leaves it exhausted. Results therefore depend on where the
 * caller's walk stands.
 */
#include "kernel/fillet/shell/wire_scans.hpp"

#include "base/total_order.hpp"
#include "kernel/fillet/shell/fillet_edge.hpp"

namespace vantorel::kernel::fillet {
namespace {

constexpr std::size_t kLengthSteps = 8;

bool meets(const Edge& edge, VertexId vertex) {
  const auto& [first, second] = edge.vertices();
  return first.id() == vertex || second.id() == vertex;
}

// The vertices of a wire as wire_is_simple meets them, in stored order.
std::vector<VertexId> wire_vertices(const Wire& wire) {
  std::vector<VertexId> ids;
  const std::size_t n = wire.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Edge& e = wire.at(i);
    ids.push_back(e.front().id());
    // A back vertex is added just where the next edge does not start at it. Closed A-B, B-C, C-A
    // gives A, B, C; open A-B, B-C also gives A, B, C, since the last back C differs from the
    // first front A.
    if (e.back().id() != wire.at((i + 1) % n).front().id()) ids.push_back(e.back().id());
  }
  return ids;
}

}  // namespace

std::optional<std::size_t> edge_meets_third_face(WireWalk& walk, const EdgeFaceMap& faces_of_edge,
                                                 VertexId vertex, std::size_t f1, std::size_t f2) {
  while (std::optional<Edge> e = walk.next()) {
    if (!meets(*e, vertex)) continue;
    const auto entry = faces_of_edge.find(e->id());
    // An edge absent from the map is skipped, not treated as an error.
    if (entry == faces_of_edge.end()) continue;
    for (const std::size_t face : entry->second)
      if (face != f1 && face != f2) return face;
  }
  return std::nullopt;
}

std::optional<Edge> find_edge_on_curve(WireWalk& walk, const EdgeIdSet& excluded,
                                       const FilletCurve& curve, double threshold) {
  while (std::optional<Edge> e = walk.next()) {
    if (excluded.count(e->id()) != 0) continue;
    if (passes_near_edge_vertices(curve, threshold, *e)) return e;
  }
  return std::nullopt;
}

Edge longest_edge_on_curve(Edge best, const EdgeIdSet& excluded, const FilletCurve& curve,
                           double threshold, std::span<WireWalk> rest) {
  for (WireWalk& walk : rest) {
    while (std::optional<Edge> e = walk.next()) {
      if (excluded.count(e->id()) != 0 || !passes_near_edge_vertices(curve, threshold, *e))
        continue;
      const double best_length = curve_polyline_length(best.curve_handle(), kLengthSteps);
      const double length = curve_polyline_length(e->curve_handle(), kLengthSteps);
      // On equal length the later edge replaces `best`, the opposite of relocate_edge. `best` is
      // measured anew for each candidate because it may have just changed.
      if (base::total_order_compare(best_length, length) <= 0) best = std::move(*e);
    }
  }
  return best;
}

void count_selected_edge_ends(WireWalk& walk, const EdgeIdSet& selected, EdgeIdSet& seen,
                              VertexUseCounts& counts) {
  while (std::optional<Edge> e = walk.next()) {
    if (selected.count(e->id()) == 0) continue;
    // The selection test comes first, so `seen` gains selected edges only. Sharing `seen` and
    // `counts` across walks counts an edge once even when two faces use it; an edge closed on one
    // vertex adds 2 there.
    if (!seen.insert(e->id()).second) continue;
    ++counts[e->front().id()];
    ++counts[e->back().id()];
  }
}

std::optional<Edge> find_edge_by_id(WireWalk& walk, EdgeId id) {
  while (std::optional<Edge> e = walk.next())
    if (e->id() == id) return e;
  return std::nullopt;
}

std::optional<std::pair<Edge, Edge>> find_adjacent_edges(const Face& face, EdgeId id) {
  for (WireWalk walk : face.boundary_iters()) {
    // The whole wire is collected first because the neighbour before its first edge is its last
    // one.
    std::vector<Edge> edges;
    while (std::optional<Edge> e = walk.next()) edges.push_back(std::move(*e));
    const std::size_t n = edges.size();
    // Adding n before subtracting 1 avoids unsigned wrap-around: with n = 4 and i = 0 the
    // neighbours are 3 and 1. In a one-edge wire the edge is its own neighbour on both sides.
    for (std::size_t i = 0; i < n; ++i)
      if (edges[i].id() == id) return std::pair(edges[(i + n - 1) % n], edges[(i + 1) % n]);
  }
  return std::nullopt;
}

// An empty wire counts as simple.
bool wire_is_simple(const Wire& wire) {
  std::unordered_set<VertexId> met;
  for (const VertexId id : wire_vertices(wire))
    if (!met.insert(id).second) return false;
  return true;
}

bool wires_are_disjoint(std::span<const Wire> wires) {
  std::unordered_set<VertexId> earlier;
  for (const Wire& wire : wires) {
    const std::vector<VertexId> ids = wire_vertices(wire);
    // The wire is tested before its own vertices are inserted, so a vertex repeated within one
    // wire does not count as shared between wires.
    for (const VertexId id : ids)
      if (earlier.count(id) != 0) return false;
    earlier.insert(ids.begin(), ids.end());
  }
  return true;
}

}  // namespace vantorel::kernel::fillet
