#pragma once
// Look-ups and predicates over the records of one blend construction: face
// planes, the unsupported failure, chamfer apex edges, where a neighbouring
// edge ends once its corner is finished, and the edge searches of the
// run-out rule. Only the table they are given to fill changes.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "kernel/adapter/blends/blend_records.hpp"

namespace vantorel::kernel::adapter::blend {

using EdgeFaces = std::unordered_map<EdgeId, std::vector<std::uint64_t>>;

// The face's (origin, unit normal), or Unsupported "a face next to a
// selected edge is not planar".
base::Result<std::pair<Point3, Vector3>, BlendError> planar_face(
    const std::vector<FacePlane>& planes, std::uint64_t index);

BlendError blend_unsupported_failure(std::string message);

// The straight edge from the corner point of (V, f) to the apex T, made once
// and kept in `apex_edges`.
Edge apex_edge(BlendMap<VertexFace, Edge>& apex_edges,
               const BlendMap<VertexFace, Vertex>& corner_points, const Vertex& v,
               std::uint64_t f, const Vertex& apex);

// Where the end W of the neighbouring edge X lies once the corner at W is
// finished, or none when W has no corner record or X keeps no end there.
std::optional<Vertex> moved_edge_end(const BlendTables& tables, const EdgeFaces& edge_faces,
                                     const Vertex& w, const Edge& x);

// The first edge whose faces hold both f1 and f2.
std::optional<Edge> edge_with_faces(std::span<const Edge> edges, const EdgeFaces& edge_faces,
                                    std::uint64_t f1, std::uint64_t f2);

// Some edge is not straight or is blended (straightness tested first).
bool edge_not_plain(std::span<const Edge> edges,
                    const std::unordered_map<EdgeId, std::uint64_t>& blend_index_of_edge);

// The first edge other than `skip` whose faces hold end_faces[k] (k 0 or 1).
std::optional<Edge> far_edge_on_face(std::span<const Edge> edges, const Edge& skip,
                                     const EdgeFaces& edge_faces,
                                     const std::pair<std::uint64_t, std::uint64_t>& end_faces,
                                     int k);

bool any_blended_edge(std::span<const Edge> edges,
                      const std::unordered_map<EdgeId, std::uint64_t>& blend_index_of_edge);

// For k in [first, last): far edge F_k with W replaced by S_k, in F_k's
// running direction, under F_k's identity.
std::vector<std::pair<EdgeId, Edge>> shortened_far_edges(std::span<const Edge> far_edges,
                                                         std::span<const Vertex> new_vertices,
                                                         std::size_t first, std::size_t last,
                                                         const Vertex& w);

}  // namespace vantorel::kernel::adapter::blend
