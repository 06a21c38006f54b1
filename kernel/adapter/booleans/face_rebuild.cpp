/*
 * Rebuilds faces after some of their edges have been split or replaced, as when two bodies are
 * glued. rebuild_face walks the outline and asks a replacement function about each edge; the first
 * body swaps in its own pieces, the second swaps in the partners of its pieces. Edges of the
 * second body that merely touch a moved vertex are rebuilt once and remembered.
 */
#include "kernel/adapter/booleans/face_rebuild.hpp"

#include <algorithm>
#include <utility>

#include "base/panic.hpp"
#include "kernel/geometry/geometry_clone.hpp"

namespace vantorel::kernel::adapter {

namespace {

using topology::Edge;

// Both steps are needed to keep the chain connected: a→b, b→c becomes c→b, b→a.
void invert_list(std::vector<Edge>& edges) {
  std::reverse(edges.begin(), edges.end());
  for (Edge& e : edges) e.invert();
}

}  // namespace

std::optional<topology::Face> rebuild_face(const topology::Face& face,
                                           const EdgeReplacement& replace) {
  std::vector<topology::Wire> wires;
  wires.reserve(face.boundaries().size());
  for (const topology::Wire& stored : face.boundaries()) {
    topology::Wire wire;
    wire.reserve(stored.size());
    for (const Edge& edge : stored) {
      // The function sees the edge in its own direction, so its answer does not depend on which
      // face asks. The result is turned round afterwards for a reversed use.
      std::optional<std::vector<Edge>> replaced =
          replace(edge.orientation() ? edge : edge.inverse());
      if (!replaced) return std::nullopt;
      if (!edge.orientation()) invert_list(*replaced);
      for (Edge& e : *replaced) wire.push_back(std::move(e));
    }
    wires.push_back(std::move(wire));
  }
  // Cloning gives the new face a surface of its own, not shared with the old one.
  topology::Shared<geometry::Surface> surface(
      face.surface_handle().read([](const geometry::Surface& s) { return geometry::clone(s); }));
  topology::Face rebuilt = topology::Face::new_unchecked(std::move(wires), std::move(surface));
  rebuilt.set_stable_id(face.stable_id());
  if (!face.orientation()) rebuilt.invert();
  return rebuilt;
}

std::vector<Edge> pieces_in_own_direction(const std::vector<Edge>& pieces) {
  std::vector<Edge> own = pieces;
  // The first piece speaks for the direction of the whole list.
  if (!own.empty() && !own.front().orientation()) invert_list(own);
  return own;
}

EdgeReplacement first_body_replacement(const PieceMap& pieces) {
  // The map is captured by reference and must outlive the returned function.
  return [&pieces](const Edge& edge) -> std::optional<std::vector<Edge>> {
    const auto found = pieces.find(edge.id());
    if (found == pieces.end()) return std::vector<Edge>{edge};
    return pieces_in_own_direction(found->second);
  };
}

std::optional<std::vector<Edge>> SecondBodyReplacement::operator()(const Edge& edge) {
  if (const auto found = pieces_.find(edge.id()); found != pieces_.end()) {
    const bool inverted = !found->second.empty() && !found->second.front().orientation();
    std::vector<Edge> replaced;
    replaced.reserve(found->second.size());
    for (const Edge& piece : pieces_in_own_direction(found->second)) {
      const auto partner = partners_.find(piece.id());
      // Every piece of the boundary was paired before any face is rebuilt.
      if (partner == partners_.end()) base::panic("glue: a boundary piece has no partner");
      // Pieces were looked up in the edge's own direction, so partners of a reversed list are
      // flipped to match.
      replaced.push_back(inverted ? partner->second.inverse() : partner->second);
    }
    return replaced;
  }
  if (const auto built = built_.find(edge.id()); built != built_.end())
    return std::vector<Edge>{built->second};
  const auto& [first, second] = edge.vertices();
  const auto first_moved = vertices_.find(first.id());
  const auto second_moved = vertices_.find(second.id());
  if (first_moved == vertices_.end() && second_moved == vertices_.end())
    return std::vector<Edge>{edge};
  const topology::Vertex& front = first_moved == vertices_.end() ? first : first_moved->second;
  const topology::Vertex& back = second_moved == vertices_.end() ? second : second_moved->second;
  // Both ends have landed on one vertex, so the edge is refused and rebuild_face returns nothing.
  if (front.id() == back.id()) return std::nullopt;
  Edge rebuilt(front, back,
               topology::Shared<geometry::Curve>(edge.curve_handle().read(
                   [](const geometry::Curve& c) { return geometry::clone(c); })));
  rebuilt.set_stable_id(edge.stable_id());
  // A neighbouring face that asks for this edge later gets the same rebuilt edge, not a second
  // copy.
  built_.emplace(edge.id(), rebuilt);
  return std::vector<Edge>{rebuilt};
}

}  // namespace vantorel::kernel::adapter
