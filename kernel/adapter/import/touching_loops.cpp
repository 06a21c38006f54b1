/*
 * Splits vertices at which two loops of one face meet, editing the compressed shell in place. A
 * first pass marks the shared vertices and ends the work when there are none. A second pass joins
 * edges that follow one another through a marked vertex, using disjoint sets over edge indices.
 * The last pass goes over the edges and rewrites their ends, adding a copied vertex for each
 * further set met at a marked vertex. Faces and loops are not changed, since they refer to edges
 * and not to vertices.
 */
#include "kernel/adapter/import/touching_loops.hpp"

#include <cstdint>
#include <limits>
#include <vector>

#include "base/disjoint_sets.hpp"

namespace vantorel::kernel::adapter {

namespace {

using topology::CompressedEdgeIndex;
using topology::CompressedShell;

// Stands for "not met yet" in face_of and loop_of; a real face or loop index cannot reach it.
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// The vertex at which a loop enters the edge: a use against the edge's direction starts at the
// edge's second vertex. Call valid_use first, as neither this nor back_of checks the index.
std::size_t front_of(const CompressedShell& shell, const CompressedEdgeIndex& use) {
  const auto& v = shell.edges[use.index].vertices;
  return use.orientation ? v.first : v.second;
}

std::size_t back_of(const CompressedShell& shell, const CompressedEdgeIndex& use) {
  const auto& v = shell.edges[use.index].vertices;
  return use.orientation ? v.second : v.first;
}

bool valid_use(const CompressedShell& shell, const CompressedEdgeIndex& use) {
  if (use.index >= shell.edges.size()) return false;
  const auto& v = shell.edges[use.index].vertices;
  return v.first < shell.vertices.size() && v.second < shell.vertices.size();
}

// The vertices that two loops of one face both pass; none is the common
// answer. A record with an index out of range is left to the rebuild's
// own refusal.
std::vector<std::uint8_t> shared_loop_vertices(const CompressedShell& shell, bool& any) {
  std::vector<std::uint8_t> shared(shell.vertices.size(), 0);
  std::vector<std::size_t> face_of(shell.vertices.size(), kNone),
      loop_of(shell.vertices.size(), kNone);
  any = false;
  for (std::size_t f = 0; f < shell.faces.size(); ++f) {
    const auto& loops = shell.faces[f].boundaries;
    // A face with a single loop cannot have two loops meeting, so it costs no vertex work.
    if (loops.size() < 2) continue;
    for (std::size_t k = 0; k < loops.size(); ++k)
      for (const CompressedEdgeIndex& use : loops[k]) {
        if (!valid_use(shell, use)) continue;
        for (const std::size_t v : {front_of(shell, use), back_of(shell, use)}) {
          // Remembering only the last face and loop per vertex is enough, because a face's loops
          // are visited together. If loop 0 of face 2 passes vertex 5, the marks read (2, 0), and
          // loop 1 of the same face then finds a different loop. A mark left by another face does
          // not count.
          if (face_of[v] == f && loop_of[v] != k) {
            shared[v] = 1;
            any = true;
          }
          face_of[v] = f;
          loop_of[v] = k;
        }
      }
  }
  return shared;
}

}  // namespace

void part_touching_loops(CompressedShell& shell) {
  bool any = false;
  const std::vector<std::uint8_t> shared = shared_loop_vertices(shell, any);
  if (!any) return;
  // Edges meeting at a shared vertex, joined where a loop runs through it.
  base::DisjointSets<> fans(shell.edges.size());
  for (const topology::CompressedFace& face : shell.faces)
    for (const std::vector<CompressedEdgeIndex>& loop : face.boundaries)
      for (std::size_t i = 0; i < loop.size(); ++i) {
        const CompressedEdgeIndex& a = loop[i];
        // The index wraps, so the last edge is also paired with the first.
        const CompressedEdgeIndex& b = loop[(i + 1) % loop.size()];
        if (!valid_use(shell, a) || !valid_use(shell, b)) continue;
        const std::size_t v = back_of(shell, a);
        // The second condition leaves out neighbours that do not actually meet at v, as in a loop
        // that is not closed.
        if (shared[v] && front_of(shell, b) == v) fans.unite(a.index, b.index);
      }
  // The first fan met at each vertex keeps it; every other fan gets a copy.
  std::vector<std::vector<std::pair<std::size_t, std::size_t>>> copies(shell.vertices.size());
  const auto vertex_for = [&](std::size_t v, std::size_t fan) {
    auto& seen = copies[v];
    for (const auto& [root, vertex] : seen)
      if (root == fan) return vertex;
    std::size_t vertex = v;
    if (!seen.empty()) {
      vertex = shell.vertices.size();
      shell.vertices.push_back(shell.vertices[v]);
      // The optional id list runs parallel to the vertices, so it has to grow with them.
      if (shell.vertex_stable_ids) shell.vertex_stable_ids->push_back(0);
    }
    seen.emplace_back(fan, vertex);
    return vertex;
  };
  // Taken before any copy is added: shared covers only these vertices, so the bound keeps both new
  // and out-of-range indices from being looked up in it.
  const std::size_t vertex_count = shell.vertices.size();
  for (std::size_t e = 0; e < shell.edges.size(); ++e) {
    auto& [first, second] = shell.edges[e].vertices;
    // Edges go in index order, so the set of the lowest edge at a vertex keeps the original. If
    // edges 0 and 1 form one set at vertex 5 and edges 4 and 6 another, 0 and 1 stay on 5 and 4
    // and 6 move to one new vertex.
    if (first < vertex_count && shared[first]) first = vertex_for(first, fans.find(e));
    if (second < vertex_count && shared[second]) second = vertex_for(second, fans.find(e));
  }
}

}  // namespace vantorel::kernel::adapter
