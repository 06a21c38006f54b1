#pragma once
// Small pieces of the corner builder: where a ring edge's rail meets its
// setback plane, new vertices shared when they fall together, how a face
// runs along a ring edge, and a run of edges turned around.
//
// Corner frame: the corner point C and, per ring edge k, its unit direction
// u_k away from C, its setback d_k (setback plane: (X − C)·u_k = d_k) and the
// index of its EdgeBlend when the edge is blended. The rail of edge k on one
// of its faces is the blend's contact line there, or the edge's own line
// through C along u_k when it is not blended.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kernel/adapter/blends/blend_records.hpp"

namespace vantorel::kernel::adapter::blend {

struct CornerFrame {
  Point3 corner;
  std::vector<Vector3> directions;  // u_k
  std::vector<double> setbacks;     // d_k
  std::vector<std::optional<std::uint64_t>> blends;
};

// Ring edge k's rail on `face` cut by its setback plane (no guard against a
// rail parallel to the plane).
Point3 rail_plane_point(const CornerFrame& frame, const std::vector<EdgeBlend>& edge_blends,
                        std::size_t k, std::uint64_t face);

// The first vertex of the pool within 10·tolerance of the point, or a new
// one appended to the pool.
Vertex pooled_vertex(std::vector<Vertex>& pool, double tolerance, const Point3& point);

// The boundary edge of the face over the edge's curve, as the face runs it.
std::optional<Edge> find_edge_by_curve(const Face& face, const Edge& edge);

// The run last to first, each edge inverted.
std::vector<Edge> reversed_edge_run(std::span<const Edge> run);

}  // namespace vantorel::kernel::adapter::blend
