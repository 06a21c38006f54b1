#pragma once
// Finding edges of one shell in another by their points. Edge identities do
// not survive a conversion of the shell, so the generic fillet path matches
// the edges a user selected against the converted shell before blending
// (by their end points; the middle point tells apart two edges with the same
// ends, such as the halves of a split circle) and against the result after
// blending (to report the selected edges that the blend did not replace).
// Faces are walked as they run their wires.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/result.hpp"
#include "kernel/fillet/params/fillet_params.hpp"
#include "kernel/fillet/shell/fillet_shell.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// A selected edge for the search before blending: its two vertex points as
// stored (either order matches) and, when known, its middle point.
struct EdgeEndPoints {
  core::Point3 front;
  core::Point3 back;
  std::optional<core::Point3> middle;
};

// The middle point of the edge's curve (the middle of its parameter range).
template <class C>
core::Point3 edge_middle_point(const topology::BasicEdge<C>& edge) {
  const C curve = edge.curve();
  const auto [t0, t1] = curve.parameter_range();
  return curve.evaluate((t0 + t1) * 0.5);
}

// The first edge of the walk whose two vertex points equal p and q (in
// either order) within 1e-6 in every coordinate and, when `middle` is
// given, whose middle point lies closer to it than `middle_tol`.
std::optional<fillet::Edge> find_edge_with_end_points(const core::Point3& p, const core::Point3& q,
                                                      const std::optional<core::Point3>& middle,
                                                      double middle_tol, fillet::WireWalk walk);

// The converted shell's edge for each selected edge, in order: among the
// edges with the selected end points, the first whose middle agrees, else
// the first met. EdgeNotFound ("Edge not found in shell.") for the first
// selected edge without any match.
base::Result<std::vector<topology::EdgeId>, fillet::FilletError> find_edges_by_end_points(
    std::span<const fillet::Face> faces, std::span<const EdgeEndPoints> selected);

// Whether an edge of the walk has ends closer than tol to a and b (either
// order, strict) and then a middle point closer than tol to m.
bool wire_has_matching_edge(const core::Point3& a, const core::Point3& b, const core::Point3& m,
                            double tol, topology::WireEdgeIter<geometry::Curve> walk);

// The indices (taken pairwise with `edges`, as far as the shorter list goes)
// of the selected edges still present, unchanged, in the result faces:
// ends and middle within (|b − a| + 1)·1e-6.
std::vector<std::uint32_t> unapplied_selected_edges(std::span<const topology::Edge> edges,
                                                    std::span<const std::uint32_t> indices,
                                                    std::span<const topology::Face> result);

}  // namespace vantorel::kernel::adapter
