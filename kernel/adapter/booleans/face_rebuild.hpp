#pragma once
// Rebuilding a face with some of its boundary edges replaced, and the two
// replacements that move the faces beside a glued boundary onto shared
// edges: the first body's faces take the cut pieces of their boundary edges,
// the second body's faces take the first body's pieces and vertices.
//
// A replacement takes one edge in its own direction (flag set, first vertex
// to second) and gives the edges that replace it, also in that direction:
// consecutive, from the edge's first vertex (or the vertex that takes its
// place) to its second. All maps are keyed by handle identity.
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// None stops the rebuild.
using EdgeReplacement =
    std::function<std::optional<std::vector<topology::Edge>>(const topology::Edge&)>;

// Curve handle of an edge of the glued boundary → its pieces, listed the
// way that body's touching face runs the edge (the pieces carry the flag the
// edge has in that walk).
using PieceMap = std::unordered_map<topology::EdgeId, std::vector<topology::Edge>>;

// A copy of `face` whose every stored edge went through `replace` (the list
// inverted where the wire holds the edge against its own direction), with a
// copy of the surface in a new handle, the face's stable id and flag. None
// when the replacement failed.
std::optional<topology::Face> rebuild_face(const topology::Face& face,
                                           const EdgeReplacement& replace);

// The pieces of `edge` from `pieces`, brought into the edge's own direction
// (reversed and each inverted when the touching face runs it backwards).
std::vector<topology::Edge> pieces_in_own_direction(const std::vector<topology::Edge>& pieces);

// The first body's rule: an edge of the glued boundary becomes its pieces,
// every other edge stays.
EdgeReplacement first_body_replacement(const PieceMap& pieces);

// The second body's rule and what it shares across the faces it rebuilds.
class SecondBodyReplacement {
 public:
  // `partners`: curve handle of a piece of the second body → the paired
  // piece of the first, running the way the second body's piece runs.
  // `vertices`: vertex of the second body → vertex of the first.
  SecondBodyReplacement(const PieceMap& pieces,
                        const std::unordered_map<topology::EdgeId, topology::Edge>& partners,
                        const std::unordered_map<topology::VertexId, topology::Vertex>& vertices)
      : pieces_(pieces), partners_(partners), vertices_(vertices) {}

  // A boundary edge: the partners of its pieces. An edge met before: the
  // edge built for it then. An edge with a moved vertex: one new edge on a
  // copy of its curve between the moved vertices, built once and shared by
  // every face holding it; none when both ends would become one vertex.
  // Any other edge stays.
  std::optional<std::vector<topology::Edge>> operator()(const topology::Edge& edge);

 private:
  const PieceMap& pieces_;
  const std::unordered_map<topology::EdgeId, topology::Edge>& partners_;
  const std::unordered_map<topology::VertexId, topology::Vertex>& vertices_;
  std::unordered_map<topology::EdgeId, topology::Edge> built_;
};

}  // namespace vantorel::kernel::adapter
