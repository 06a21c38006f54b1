#pragma once
// Threading intersection edges and their end vertices into one operand's
// face loops, in both stores (polygon: PolylineCurve edges, geometric:
// BooleanCurve edges) with the same indices.
//
//   loops        one face's list of BoundaryWire, indexed by loop index; a
//                position counts from the wire's first edge
//   F, B         the front and back vertex of the new edge e (walking sense)
//   location     (loop index, position) of the edge whose front is a vertex
//   side         a loop's FaceStatus: Unknown (0) undecided, And (1) and
//                Or (2) the two sides of an intersection curve
//
// add_edge_to_face_loops, by where F and B already sit:
//   B located, F not       slit: the loop rotated to B, e pushed in front,
//                          its inverse at the back
//   both in one loop       slit, then split at F: the part holding e takes
//                          side s, the part holding e⁻¹ the other side
//   in two loops           join: F's loop opened at F around B's slit loop;
//                          the joined loop takes F's loop's side and F's
//                          loop is swap-removed
//   F located, B not       slit from F
//   neither                a new loop [e⁻¹, e], side Unknown
//
// Vertex insertion keeps shared edges shared: every use of an old edge, in
// any loop of any face, receives the same rebuilt edge (EdgeReplacementMap,
// keyed by the old curve's identity). Every edit checks what can fail before
// it changes anything, so a refused insertion leaves both stores and the
// vertices as they were.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kernel/solid/loops_store/loops_store.hpp"

namespace vantorel::kernel::solid {

template <class C>
using FaceLoops = std::vector<BoundaryWire<C>>;

struct LoopLocation {
  std::size_t loop = 0;
  std::size_t position = 0;
  friend bool operator==(const LoopLocation&, const LoopLocation&) = default;
};

// back: the edge whose front is the new edge's back vertex; front: the edge
// whose front is its front vertex.
struct EdgeEndHints {
  std::optional<LoopLocation> back;
  std::optional<LoopLocation> front;
  friend bool operator==(const EdgeEndHints&, const EdgeEndHints&) = default;
};

// Where an intersection-curve end lies on one face's loops.
struct VertexPlacement {
  enum class Outcome : std::uint8_t { NotOnFace, NoExactPoint, AtEnd, Inside };
  Outcome outcome = Outcome::NotOnFace;
  std::uint8_t end = 0;  // 0 the edge's first vertex, 1 its second, 2 inside
  std::size_t loop = 0;
  std::size_t position = 0;
  double polyline_parameter = 0.0;
  Point3 point{};          // Inside only
  double parameter = 0.0;  // on the edge's BooleanCurve, Inside only
  double crossing_cosine = 0.0;
};

// Old curve identity → the edge that replaces every use of it.
template <class C>
using EdgeReplacementMap = std::unordered_map<topology::EdgeId, topology::BasicEdge<C>>;

// Threads e into the loops (see above) and returns the locations as used:
// given hints as they are, found ones from the search (first edge, in loop
// then position order, whose front is the vertex, on the loops before the
// change). A hint outside the loops stops the operation.
template <class C>
EdgeEndHints add_edge_to_face_loops(FaceLoops<C>& loops, const topology::BasicEdge<C>& e,
                                    FaceStatus side, EdgeEndHints hints);

// add_edge_to_face_loops on face `face` of a store, the changed loops named
// to the store's lookup.
template <class C>
EdgeEndHints add_edge_to_store_face(LoopsStore<C>& store, std::size_t face,
                                    const topology::BasicEdge<C>& e, FaceStatus side,
                                    EdgeEndHints hints);

// The edges of a face's loops that start at vertex v, as (loop, position),
// in loop then position order, by a scan of the loops.
template <class C>
std::vector<LoopLocation> edges_starting_at(const FaceLoops<C>& loops, const topology::Vertex& v);
// The same for face `face` of a store, read from the store's lookup once it
// is built (a face of a plate with a hundred holes has hundreds of loops).
template <class C>
std::vector<LoopLocation> edges_starting_at(const LoopsStore<C>& store, std::size_t face,
                                            const topology::Vertex& v);

// Appends a loop to face `face` of a store.
template <class C>
void append_loop(LoopsStore<C>& store, std::size_t face, BoundaryWire<C> loop);

// The loops of a store holding vertex v at an end of one of their edges /
// holding edge e, each once, in face then loop order.
template <class C>
std::vector<LoopRef> loops_holding(const LoopsStore<C>& store, topology::VertexId v);
template <class C>
std::vector<LoopRef> loops_holding(const LoopsStore<C>& store, topology::EdgeId e);

// The point of the vertex an AtEnd placement names; none for every other
// outcome.
template <class C>
std::optional<Point3> placement_vertex_point(const LoopsStore<C>& store, std::size_t face,
                                             const VertexPlacement& placement);

// Makes the placed curve end part of the loops: AtEnd replaces the old end
// vertex everywhere (V in the polygon store, W in the geometric store, W
// moved onto the old vertex's point); Inside cuts the edge at V / W (W moved
// to the placement's point) and puts the two pieces in place of every use.
// False, with nothing changed, when a cut point misses its vertex by more
// than 1e-6 in a coordinate, lies within 1e-6 of an end of its range, or an
// edit would give an edge the same vertex at both ends. Other outcomes:
// false.
bool insert_vertex_into_loops(PolygonStore& polygon, GeometricStore& geometric, std::size_t face,
                              const VertexPlacement& placement, const topology::Vertex& v,
                              const topology::Vertex& w, EdgeReplacementMap<PolylineCurve>& polygon_map,
                              EdgeReplacementMap<BooleanCurve>& geometric_map);

// Replaces vertex `old` by `now` in every edge of the run that has it at an
// end, through the map. False, with nothing changed, when an edge would get
// `now` at both ends.
template <class C>
bool replace_vertex_in_edges(std::vector<topology::BasicEdge<C>>& run, const topology::Vertex& old,
                             const topology::Vertex& now, EdgeReplacementMap<C>& map);

// Puts `run` in place of the edge at `index` when the run starts at that
// edge's front and ends at its back; false (wire unchanged) otherwise.
template <class C>
bool replace_wire_edge(topology::BasicWire<C>& wire, std::size_t index,
                       const std::vector<topology::BasicEdge<C>>& run);

// Each edge of the loops once, in loop and wire order, skipping identities
// already in `seen` (shared by the iterations of one collection).
template <class C>
class UniqueEdges {
 public:
  UniqueEdges(const FaceLoops<C>& loops, std::unordered_set<topology::EdgeId>& seen)
      : loops_(&loops), seen_(&seen) {}
  const topology::BasicEdge<C>* next();

 private:
  const FaceLoops<C>* loops_;
  std::unordered_set<topology::EdgeId>* seen_;
  std::size_t loop_ = 0;
  std::size_t position_ = 0;
};

extern template EdgeEndHints add_edge_to_face_loops(FaceLoops<PolylineCurve>&,
                                                    const topology::BasicEdge<PolylineCurve>&,
                                                    FaceStatus, EdgeEndHints);
extern template EdgeEndHints add_edge_to_face_loops(FaceLoops<BooleanCurve>&,
                                                    const topology::BasicEdge<BooleanCurve>&,
                                                    FaceStatus, EdgeEndHints);
extern template std::vector<LoopRef> loops_holding(const LoopsStore<PolylineCurve>&, topology::VertexId);
extern template std::vector<LoopRef> loops_holding(const LoopsStore<BooleanCurve>&, topology::VertexId);
extern template std::vector<LoopRef> loops_holding(const LoopsStore<PolylineCurve>&, topology::EdgeId);
extern template std::vector<LoopRef> loops_holding(const LoopsStore<BooleanCurve>&, topology::EdgeId);
extern template std::vector<LoopLocation> edges_starting_at(const FaceLoops<PolylineCurve>&,
                                                            const topology::Vertex&);
extern template std::vector<LoopLocation> edges_starting_at(const FaceLoops<BooleanCurve>&,
                                                            const topology::Vertex&);
extern template std::vector<LoopLocation> edges_starting_at(const LoopsStore<PolylineCurve>&,
                                                            std::size_t, const topology::Vertex&);
extern template std::vector<LoopLocation> edges_starting_at(const LoopsStore<BooleanCurve>&,
                                                            std::size_t, const topology::Vertex&);
extern template EdgeEndHints add_edge_to_store_face(LoopsStore<PolylineCurve>&, std::size_t,
                                                    const topology::BasicEdge<PolylineCurve>&,
                                                    FaceStatus, EdgeEndHints);
extern template EdgeEndHints add_edge_to_store_face(LoopsStore<BooleanCurve>&, std::size_t,
                                                    const topology::BasicEdge<BooleanCurve>&,
                                                    FaceStatus, EdgeEndHints);
extern template void append_loop(LoopsStore<PolylineCurve>&, std::size_t, BoundaryWire<PolylineCurve>);
extern template void append_loop(LoopsStore<BooleanCurve>&, std::size_t, BoundaryWire<BooleanCurve>);
extern template std::optional<Point3> placement_vertex_point(const LoopsStore<PolylineCurve>&,
                                                             std::size_t, const VertexPlacement&);
extern template std::optional<Point3> placement_vertex_point(const LoopsStore<BooleanCurve>&,
                                                             std::size_t, const VertexPlacement&);
extern template bool replace_vertex_in_edges(std::vector<topology::BasicEdge<PolylineCurve>>&,
                                             const topology::Vertex&, const topology::Vertex&,
                                             EdgeReplacementMap<PolylineCurve>&);
extern template bool replace_vertex_in_edges(std::vector<topology::BasicEdge<BooleanCurve>>&,
                                             const topology::Vertex&, const topology::Vertex&,
                                             EdgeReplacementMap<BooleanCurve>&);
extern template bool replace_wire_edge(topology::BasicWire<PolylineCurve>&, std::size_t,
                                       const std::vector<topology::BasicEdge<PolylineCurve>>&);
extern template bool replace_wire_edge(topology::BasicWire<BooleanCurve>&, std::size_t,
                                       const std::vector<topology::BasicEdge<BooleanCurve>>&);
extern template class UniqueEdges<PolylineCurve>;
extern template class UniqueEdges<BooleanCurve>;

}  // namespace vantorel::kernel::solid
