/*
 * Tests whether blends affect a face's boundary, and maps a wire edge by edge to its new edges
 * through id lookups. Each item keeps the old end vertices, from which close_gap later finds the
 * corner where two new edges no longer meet.
 */
#include "kernel/adapter/blends/rebuilt_boundaries.hpp"

namespace vantorel::kernel::adapter::blend {

bool face_touches_blends(const Face& face,
                         const std::unordered_map<EdgeId, std::uint64_t>& blend_index_of_edge,
                         const std::unordered_map<EdgeId, Edge>& replaced_edges,
                         const std::unordered_set<EdgeId>& dropped_edges) {
  for (const Wire& wire : face.boundaries())
    for (const Edge& e : wire)
      if (blend_index_of_edge.count(e.id()) || replaced_edges.count(e.id()) ||
          dropped_edges.count(e.id()))
        return true;
  return false;
}

std::vector<RebuiltEdge> rebuilt_boundary_edges(const Wire& wire, std::uint64_t f,
                                                const BlendTables& tables) {
  std::vector<RebuiltEdge> items;
  for (const Edge& e : wire) {
    // Tested before the other tables, so a dropped edge yields no item even if it has a
    // replacement; a wire whose edges are all dropped gives an empty list.
    if (tables.dropped_edges.count(e.id())) continue;
    // A replacement runs along the boundary the way the old edge did.
    const auto as_used = [&](const Edge& replacement) {
      return e.orientation() ? replacement : replacement.inverse();
    };
    Edge edge = e;
    // The key pairs the blend with f because the two faces beside a blended edge take different
    // contact edges.
    if (auto b = tables.blend_index_of_edge.find(e.id()); b != tables.blend_index_of_edge.end()) {
      edge = as_used(entry(tables.contact_edges, BlendFace{b->second, f}));
    } else if (auto r = tables.replaced_edges.find(e.id()); r != tables.replaced_edges.end()) {
      edge = as_used(r->second);
    }
    items.push_back(RebuiltEdge{std::move(edge), e.front(), e.back()});
  }
  return items;
}

}  // namespace vantorel::kernel::adapter::blend
