#pragma once
// The edge paths that close new faces of the blend construction: an edge
// turned to start at a vertex, the path that closes a strip at one end (end
// cap, mitre, apex edges, corner arc, corner section or run-out edges, by
// the kind of the end vertex), paths appended backwards, the continuity
// test, edges over a curve (split in its middle when asked), the points
// where the blends of a corner end on their faces.
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "kernel/adapter/blends/blend_records.hpp"

namespace vantorel::kernel::adapter::blend {

BlendError failed_blend_error(std::string message);

// The edge running from v: itself, or inverted; "internal: blend edges do
// not connect" when v is neither of its ends.
base::Result<Edge, BlendError> edge_starting_at(const Edge& edge, const Vertex& v);

// The path that closes blend `index` at its front (end 0) or back (end 1)
// vertex, from its end on face_a towards its end on face_b.
base::Result<std::vector<Edge>, BlendError> strip_end_edges(const BlendTables& tables,
                                                            const BlendContext& context,
                                                            const EdgeBlend& blend,
                                                            std::uint64_t index, int end);

// The path's edges appended last to first, each inverted.
void append_inverse_path(std::vector<Edge>& target, std::span<const Edge> path);

// Each edge starts where the one before it ends (closure not tested).
bool edges_are_continuous(const std::deque<Edge>& edges);
bool edges_are_continuous(std::span<const Edge> edges);

// One edge s → e over a copy of the curve, or (split) two through a new
// vertex at the curve's parameter middle; the split form allows s == e.
std::vector<Edge> edges_over_curve(bool split, const Vertex& s, const Vertex& e,
                                   const geometry::Curve& curve);

// The corner points of each listed blend at v, face_a then face_b.
std::vector<Point3> corner_face_points(const BlendMap<VertexFace, Vertex>& corner_points,
                                       const Vertex& v, std::span<const std::uint64_t> blends,
                                       const std::vector<EdgeBlend>& edge_blends);

}  // namespace vantorel::kernel::adapter::blend
