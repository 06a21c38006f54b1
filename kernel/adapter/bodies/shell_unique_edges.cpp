#include "kernel/adapter/bodies/shell_unique_edges.hpp"

#include <unordered_set>

namespace vantorel::kernel::adapter {

// Reserved for every use: a closed shell uses each edge twice, so half of
// it is spare, against a list that would copy its edges (their handles do
// not move) each time it grew and a set that would rehash.
std::vector<topology::Edge> shell_unique_edges(std::span<const topology::Face> faces) {
  std::size_t uses = 0;
  for (const topology::Face& face : faces)
    for (const topology::Wire& wire : face.boundaries()) uses += wire.size();
  std::vector<topology::Edge> edges;
  edges.reserve(uses);
  std::unordered_set<topology::EdgeId> seen;
  seen.reserve(uses);
  topology::for_each_edge_use(faces, [&](std::size_t, const topology::Edge& edge) {
    if (seen.insert(edge.id()).second) edges.push_back(edge);
  });
  return edges;
}

std::vector<topology::Edge> solid_unique_edges(std::span<const topology::Shell> shells) {
  std::vector<topology::Edge> edges;
  for (const topology::Shell& shell : shells) {
    std::vector<topology::Edge> own = shell_unique_edges(shell.faces);
    edges.insert(edges.end(), own.begin(), own.end());
  }
  return edges;
}

}  // namespace vantorel::kernel::adapter
