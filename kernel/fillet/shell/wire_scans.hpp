#pragma once
// Scans over the boundary wires of the fillet engine's faces, and the two
// checks a rebuilt boundary must pass.
//
// A scan consumes one WireWalk (the wire as its face walks it: first to last
// when the face is oriented, last to first with every edge inverted when it
// is reversed) up to the edge at which it stops; a caller that goes on after
// a stop resumes the same walk. Edges and vertices are compared by handle
// identity, never by coordinates.
//
// The curve test of the edge searches is passes_near_edge_vertices: both
// ends of the edge lie within the squared-distance threshold of one of the
// curve's 25 even samples. The length of an edge is its curve's polyline
// length over 8 even parameter steps.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kernel/fillet/shell/fillet_shell.hpp"

namespace vantorel::kernel::fillet {

// Edge → the indices of the faces whose boundaries use it, in face-list order.
using EdgeFaceMap = std::unordered_map<EdgeId, std::vector<std::size_t>>;
using EdgeIdSet = std::unordered_set<EdgeId>;
using VertexUseCounts = std::unordered_map<VertexId, std::uint64_t>;

// At the first edge that has `vertex` at either end and whose map entry
// lists a face other than f1 and f2: that face (the first such in the
// entry). Nothing at the end of the wire.
std::optional<std::size_t> edge_meets_third_face(WireWalk& walk, const EdgeFaceMap& faces_of_edge,
                                                 VertexId vertex, std::size_t f1, std::size_t f2);
inline std::optional<std::size_t> edge_meets_third_face(WireWalk& walk,
                                                        const EdgeFaceMap& faces_of_edge,
                                                        const Vertex& vertex, std::size_t f1,
                                                        std::size_t f2) {
  return edge_meets_third_face(walk, faces_of_edge, vertex.id(), f1, f2);
}

// The first edge, as walked, whose id is not excluded and that lies on the
// curve (the curve test is not run on excluded edges).
std::optional<Edge> find_edge_on_curve(WireWalk& walk, const EdgeIdSet& excluded,
                                       const FilletCurve& curve, double threshold);

// Goes on from `best` (found by find_edge_on_curve) over the rest of every
// walk in order and returns the longest edge that is not excluded and lies
// on the curve; lengths compare in the total order of doubles and an equal
// length goes to the later edge.
Edge longest_edge_on_curve(Edge best, const EdgeIdSet& excluded, const FilletCurve& curve,
                           double threshold, std::span<WireWalk> rest);

// Counts each selected edge of the wire not yet in `seen` once at its start
// and once at its end vertex, and adds it to `seen`.
void count_selected_edge_ends(WireWalk& walk, const EdgeIdSet& selected, EdgeIdSet& seen,
                              VertexUseCounts& counts);

// The first edge of the walk with the id, as walked.
std::optional<Edge> find_edge_by_id(WireWalk& walk, EdgeId id);

// The edges before and after the first use of the edge in the face, in face
// order, each wire read cyclically (a one-edge wire gives the edge twice).
std::optional<std::pair<Edge, Edge>> find_adjacent_edges(const Face& face, EdgeId id);

// No vertex is met twice in the wire's stored order (the front of every
// edge, and also the back of an edge that the next edge, or for the last
// edge the first, does not start from). An empty wire is simple.
bool wire_is_simple(const Wire& wire);
// No vertex of one wire is a vertex of an earlier wire.
bool wires_are_disjoint(std::span<const Wire> wires);

}  // namespace vantorel::kernel::fillet
