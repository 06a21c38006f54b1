/*
 * Cuts edges that start and end at one vertex and carries the change into the wires. All cuts are
 * made first, each recording its pieces in a map; a single pass then replaces the uses, so wires
 * hold outdated indices until it has run.
 */
#include "kernel/healing/closed_edge_split.hpp"

#include <utility>

#include "kernel/topology/geometry_reversal.hpp"

namespace vantorel::kernel::healing {

std::vector<CompressedEdgeIndex> expand_split_edges(std::vector<CompressedEdgeIndex> wire,
                                                    const PieceMap& pieces) {
  std::vector<CompressedEdgeIndex> out;
  out.reserve(wire.size());
  for (const CompressedEdgeIndex& use : wire) {
    auto it = pieces.find(use.index);
    if (it == pieces.end()) {
      out.push_back(use);
    } else if (use.orientation) {
      for (std::size_t p : it->second) out.push_back({p, true});
    } else {
      for (auto p = it->second.rbegin(); p != it->second.rend(); ++p) out.push_back({*p, false});
    }
  }
  return out;
}

void rewrite_wires(CompressedShell& shell, const PieceMap& pieces) {
  for (topology::CompressedFace& face : shell.faces)
    for (std::vector<CompressedEdgeIndex>& wire : face.boundaries)
      wire = expand_split_edges(std::move(wire), pieces);
}

void split_closed_edges(CompressedShell& shell) {
  // Fixed before the loop, so the halves appended below are not visited.
  const std::size_t n = shell.edges.size();
  PieceMap pieces;
  for (std::size_t i = 0; i < n; ++i) {
    if (shell.edges[i].vertices.first != shell.edges[i].vertices.second) continue;
    const std::size_t v = shell.edges[i].vertices.first;
    const auto [t0, t1] = shell.edges[i].curve.parameter_range();
    const double tm = (t0 + t1) * 0.5;
    const std::size_t m = shell.vertices.size();
    shell.vertices.push_back(shell.edges[i].curve.evaluate(tm));
    shell.edges[i].vertices.second = m;
    // The first half stays in slot i, which is why i is also the first piece. The new edge's index
    // is taken from the size before push_back.
    topology::Curve rest = topology::split_off(shell.edges[i].curve, tm);
    pieces[i] = {i, shell.edges.size()};
    shell.edges.push_back({{m, v}, std::move(rest)});
  }
  if (!pieces.empty()) rewrite_wires(shell, pieces);
}

}  // namespace vantorel::kernel::healing
