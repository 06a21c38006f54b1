/*
 * Answers selection questions by walking wires forward and stopping at the first match, and maps
 * chain edges to their radii through two lookups. The wire queries take the walk by reference and
 * advance it, so what a call finds depends on where the previous one stopped.
 */
#include "kernel/fillet/selection/selection_queries.hpp"

namespace vantorel::kernel::fillet {

// On a match the walk stands just past the edge found, on a miss it is used up; a second search of
// the whole wire needs a fresh walk.
bool wire_contains_edge(EdgeId id, WireWalk& walk) {
  while (std::optional<Edge> e = walk.next())
    if (e->id() == id) return true;
  return false;
}

std::optional<Edge> next_selected_edge(const EdgeIdSet& selected, WireWalk& walk) {
  while (std::optional<Edge> e = walk.next())
    if (selected.count(e->id()) != 0) return e;
  return std::nullopt;
}

base::Result<std::vector<double>, FilletError> chain_edge_radii(
    std::span<const Edge> chain, const std::unordered_map<EdgeId, EdgeId>& selection_of,
    const std::unordered_map<EdgeId, std::size_t>& position_of, std::span<const double> radii) {
  std::vector<double> result;
  result.reserve(chain.size());
  for (const Edge& e : chain) {
    const auto selected = selection_of.find(e.id());
    if (selected == selection_of.end()) return base::Err(FilletError(FilletError::EdgeNotFound{}));
    const auto position = position_of.find(selected->second);
    // The bound is tested before radii is indexed: position 2 with only two radii ends here.
    if (position == position_of.end() || position->second >= radii.size())
      return base::Err(FilletError(FilletError::EdgeNotFound{}));
    result.push_back(radii[position->second]);
  }
  return result;
}

std::optional<std::size_t> find_side_face(std::span<const Face> faces, std::size_t face0,
                                          std::size_t face1, VertexId vertex,
                                          const EdgeFaceMap& faces_of_edge) {
  if (face0 >= faces.size() || face1 >= faces.size()) return std::nullopt;
  // Each wire is walked to its end before the next, so a match on face1 counts only if no wire of
  // face0 gave one.
  for (const std::size_t f : {face0, face1})
    for (WireWalk walk : faces[f].boundary_iters())
      if (const auto side = edge_meets_third_face(walk, faces_of_edge, vertex, face0, face1))
        return side;
  return std::nullopt;
}

}  // namespace vantorel::kernel::fillet
