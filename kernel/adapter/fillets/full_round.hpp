#pragma once
// Faces of no width left by blends that meet across a wall (a full round):
// a face of exactly two boundary loops lying on one another. The pass finds
// them and the sewing removes each one, joining the faces on its two sides
// along one seam: the second loop's edges are replaced everywhere by chains
// of first-loop edges (split where the second loop has vertices the first
// lacks), its vertices merged into first-loop vertices, and the neighbouring
// edges that ended there moved to the merged vertices. Nothing is reported:
// a face that does not qualify or cannot be sewn stays as it is.
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

struct EdgeProjection {
  double distance;
  double parameter;  // of the stored curve
};

// The nearest point of the stored curve to p: the closest of 33 even
// samples (the first of equal ones), refined by the curve's own search when
// that stays within the range.
EdgeProjection nearest_point_on_edge_curve(const topology::Shared<geometry::Curve>& curve,
                                           const core::Point3& p);

// The point halfway along the edge's range, in its direction.
core::Point3 edge_midpoint(const topology::Edge& edge);

// From the first edge of `sequence` that starts at `start` and lies along
// `guide` (its middle within `coincidence` of the guide's curve), the edges
// that follow cyclically, each along the guide, up to one ending at `end`.
std::optional<std::vector<topology::Edge>> find_edge_chain(std::span<const topology::Edge> sequence,
                                                           const topology::Vertex& start,
                                                           const topology::Vertex& end,
                                                           const topology::Edge& guide,
                                                           double coincidence);

// Edge identity → the edges standing for it, in its stored direction.
using ReplacementMap = std::unordered_map<topology::EdgeId, std::vector<topology::Edge>>;

// The replacement of the edge as it is used (reversed and inverted for a
// cleared flag), or the edge itself.
std::vector<topology::Edge> edge_replacement(const topology::Edge& edge, const ReplacementMap& map);
bool wire_uses_replaced_edge(const topology::Wire& walked, const ReplacementMap& map);
std::vector<topology::Wire> replace_wire_edges(std::span<const topology::Wire> wires,
                                               const ReplacementMap& map);

// The faces without face `dropped`, sewn along its two loops (edges as the
// face runs them), or nothing when the sewing cannot be done or the result
// is not a closed shell. The input is not changed.
std::optional<std::vector<topology::Face>> sew_full_round_face(
    std::span<const topology::Face> faces, std::size_t dropped, std::span<const topology::Edge> loop1,
    std::span<const topology::Edge> loop2, double tol, double coincidence);

// Every full-round face sewn away, the first qualifying face per pass, at
// most 64 passes; a copy of the input when none qualifies.
std::vector<topology::Face> apply_full_rounds(std::span<const topology::Face> faces);

}  // namespace vantorel::kernel::adapter
