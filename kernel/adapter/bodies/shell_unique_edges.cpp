#include "kernel/adapter/bodies/shell_unique_edges.hpp"

#include "kernel/topology/handle_id_table.hpp"

namespace vantorel::kernel::adapter {

// Reserved for every use: a closed shell uses each edge twice, so half of
// it is spare, against a list that would copy its entries each time it grew
// and a set that would rehash.
std::vector<FirstEdgeUse> shell_first_edge_uses(std::span<const topology::Face> faces) {
  std::size_t uses = 0;
  for (const topology::Face& face : faces)
    for (const topology::Wire& wire : face.boundaries()) uses += wire.size();
  std::vector<FirstEdgeUse> first;
  first.reserve(uses);
  topology::HandleIdSet<topology::EdgeTag> seen(uses);
  // Each wire walked as the face walks it (backwards, each edge inverted,
  // on a turned-over face), the edges read where they are stored: a copy of
  // every use, as the face's walk hands them out, raised and lowered three
  // shared counts per use.
  for (const topology::Face& face : faces) {
    const bool forward = face.orientation();
    for (const topology::Wire& wire : face.boundaries()) {
      const std::size_t n = wire.size();
      for (std::size_t k = 0; k < n; ++k) {
        const topology::Edge& edge = wire.at(forward ? k : n - 1 - k);
        if (seen.insert(edge.id())) first.push_back({&edge, !forward});
      }
    }
  }
  return first;
}

// Only the first use of each edge is copied.
std::vector<topology::Edge> shell_unique_edges(std::span<const topology::Face> faces) {
  const std::vector<FirstEdgeUse> first = shell_first_edge_uses(faces);
  std::vector<topology::Edge> edges;
  edges.reserve(first.size());
  for (const FirstEdgeUse& use : first) edges.push_back(use.inverted ? use.edge->inverse() : *use.edge);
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
