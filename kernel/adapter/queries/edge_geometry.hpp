#pragma once
// What an edge looks like, from n + 1 samples at equal parameter steps in
// the edge's direction (s_0 .. s_n):
//   L  polygon length over the samples     c  chord |end - start|
//   e  max(L, 0.001) * 1e-6: a line when c > e and every sample lies within
//      e of the line through start along (end - start) / c;
//   otherwise a circle through s_0, s_k, s_m (k = n/3, m = 2n/3, floored)
//      when |(s_k - s_0) x (s_m - s_0)|^2 > 1e-24, its radius r is finite and
//      every sample lies within f = max(r, 1) * 1e-6 of it, radially and
//      across its plane; the axis (s_k - s_0) x (s_m - s_0) normalised, so the
//      edge turns counter-clockwise about it, and the length r times the
//      summed angles between consecutive samples seen from the centre;
//   otherwise a curve, its length L.
// And whether the two faces along an edge meet smoothly: their unit
// normals, each at the surface point nearest the middle of the edge's curve
// (the surface as the face orients it), have a dot product above 0.9999.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>

#include "kernel/adapter/queries/edge_face_incidence.hpp"
#include "kernel/api/query_records.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

using api::EdgeInfo;
using api::EdgeKind;

// The record of `edge` in its own direction (front to back vertex) with
// `intervals` steps (at least 1), `smooth` false and the given index.
EdgeInfo describe_edge_geometry(std::uint32_t index, const topology::Edge& edge,
                                std::size_t intervals);

// The unit direction in which the edge, as it runs, leaves `vertex`: the
// derivative at its start for its front vertex (tested first, so a closed
// edge answers from its start), the negated derivative at its end for its
// back vertex. None for any other vertex, or when the derivative is not
// longer than 1e-12.
std::optional<core::Vector3> edge_tangent_at_vertex(const topology::Edge& edge,
                                                    const topology::Vertex& vertex);

// Edge identity -> smooth, for every edge the faces' boundaries use exactly
// twice (a seam of one face counts twice); edges used once or more than
// twice are missing. A face normal that cannot be found makes its edge not
// smooth.
using SmoothEdgeTable = std::unordered_map<topology::EdgeId, bool, EdgeIdHash>;
SmoothEdgeTable collect_unique_edges(std::span<const topology::Face> faces);

}  // namespace vantorel::kernel::adapter
