/*
 * Lists the edges of faces or shells in the order their uses first meet them, dropping repeats by
 * edge id.
 */
#include "kernel/adapter/queries/shell_unique_edges.hpp"

#include <unordered_set>

namespace vantorel::kernel::adapter {

std::vector<topology::Edge> shell_unique_edges(std::span<const topology::Face> faces) {
  std::vector<topology::Edge> edges;
  std::unordered_set<topology::EdgeId> seen;
  topology::for_each_edge_use(faces, [&](std::size_t, const topology::Edge& edge) {
    if (seen.insert(edge.id()).second) edges.push_back(edge);
  });
  return edges;
}

std::vector<topology::Edge> solid_unique_edges(std::span<const topology::Shell> shells) {
  std::vector<topology::Edge> edges;
  // The ids seen start afresh with each shell, so repeats are dropped within a shell and not
  // between shells.
  for (const topology::Shell& shell : shells) {
    std::vector<topology::Edge> own = shell_unique_edges(shell.faces);
    edges.insert(edges.end(), own.begin(), own.end());
  }
  return edges;
}

}  // namespace vantorel::kernel::adapter
