/*
 * Flattens the shells into lookup tables in three steps: number the faces, list each shell's
 * distinct edges, then record which faces use each edge. The steps must run in that order, because
 * the last one looks edges up in the finished index and stores the numbers given by the first.
 * Queries then go from a face's walked edges through the index to the faces recorded there.
 */
#include "kernel/adapter/queries/edge_face_incidence.hpp"

#include <unordered_set>



namespace vantorel::kernel::adapter {

namespace {

// The edge as its curve runs: flag set, vertices in curve order.
topology::Edge in_curve_direction(const topology::Edge& edge) {
  return edge.orientation() ? edge : edge.inverse();
}

}  // namespace

std::optional<std::uint32_t> EdgeFaceIncidence::index_of(const topology::Edge& edge) const {
  const auto it = edge_index.find(edge.id());
  if (it == edge_index.end()) return std::nullopt;
  return it->second;
}

std::vector<std::uint32_t> EdgeFaceIncidence::neighbours(std::uint32_t face) const {
  std::vector<std::uint32_t> out;
  if (face >= faces.size()) return out;
  faces[face].for_each_walked_edge([&](const topology::Edge& edge) {
    const std::optional<std::uint32_t> index = index_of(edge);
    if (!index) return;
    // A seam lists its own face twice; the test drops both entries, so a face is not its own
    // neighbour.
    for (std::uint32_t other : edge_faces[*index])
      if (other != face) out.push_back(other);
  });
  return out;
}

EdgeFaceIncidence edge_face_incidence(std::span<const topology::Shell> shells) {
  EdgeFaceIncidence table;
  for (std::size_t s = 0; s < shells.size(); ++s) {
    for (std::size_t i = 0; i < shells[s].faces.size(); ++i) {
      table.faces.push_back(shells[s].faces[i]);
      table.face_locations.emplace_back(s, i);
    }
  }
  for (const topology::Shell& shell : shells) {
    // Fresh for each shell, so an edge already met in an earlier shell gets a second entry, and
    // the assignment below redirects its id there.
    std::unordered_set<topology::EdgeId, EdgeIdHash> seen;
    for (const topology::Face& face : shell.faces) {
      face.for_each_walked_edge([&](const topology::Edge& edge) {
        if (!seen.insert(edge.id()).second) return;
        const auto j = static_cast<std::uint32_t>(table.edges.size());
        table.edge_index.insert_or_assign(edge.id(), j);
        table.edges.push_back(in_curve_direction(edge));
      });
    }
  }
  // Sized only once the edge list is complete, so that every index handed out by the lookup has a
  // list to append to.
  table.edge_faces.resize(table.edges.size());
  if (table.edge_index.empty()) return table;
  for (std::size_t f = 0; f < table.faces.size(); ++f) {
    const auto number = static_cast<std::uint32_t>(f);
    table.faces[f].for_each_walked_edge([&](const topology::Edge& edge) {
      if (const std::optional<std::uint32_t> j = table.index_of(edge))
        table.edge_faces[*j].push_back(number);
    });
  }
  return table;
}

}  // namespace vantorel::kernel::adapter
