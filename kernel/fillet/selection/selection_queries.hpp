#pragma once
// Questions the edge selection and chain building ask about face
// boundaries. Every query walks wires as their faces walk them (WireWalk),
// compares edges and vertices by handle identity and changes nothing; an
// edge it returns shares its handles with the face.
#include <cstddef>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "base/result.hpp"
#include "kernel/fillet/params/fillet_params.hpp"
#include "kernel/fillet/shell/wire_scans.hpp"

namespace vantorel::kernel::fillet {

// Whether some edge of the rest of the walk has the id.
bool wire_contains_edge(EdgeId id, WireWalk& walk);

// The next edge of the walk, as walked, whose id is selected; nothing once
// the wire is exhausted.
std::optional<Edge> next_selected_edge(const EdgeIdSet& selected, WireWalk& walk);

// The radius of each chain edge, in chain order: its id → the selected edge
// it stands for (`selection_of`) → that edge's position in the selection
// (`position_of`) → the radius there. EdgeNotFound as soon as an edge has
// no selected edge, and also (never for maps and radii the entry builds
// consistently) for a selected edge without a position or a position
// beyond the radii.
base::Result<std::vector<double>, FilletError> chain_edge_radii(
    std::span<const Edge> chain, const std::unordered_map<EdgeId, EdgeId>& selection_of,
    const std::unordered_map<EdgeId, std::size_t>& position_of, std::span<const double> radii);

// The face beyond the filleted edge's end at `vertex`: through face 0's
// boundary first, then face 1's, at the first edge that meets the vertex
// and whose entry lists a face other than the two, the first such face
// listed. Nothing when no edge of either face leads to one, or when face 0
// or face 1 is not in the list.
std::optional<std::size_t> find_side_face(std::span<const Face> faces, std::size_t face0,
                                          std::size_t face1, VertexId vertex,
                                          const EdgeFaceMap& faces_of_edge);
inline std::optional<std::size_t> find_side_face(std::span<const Face> faces, std::size_t face0,
                                                 std::size_t face1, const Vertex& vertex,
                                                 const EdgeFaceMap& faces_of_edge) {
  return find_side_face(faces, face0, face1, vertex.id(), faces_of_edge);
}

}  // namespace vantorel::kernel::fillet
