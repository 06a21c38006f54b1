#pragma once
// The raw measurements of one sampled face for the surface-quality checks:
// its kind, area and boundary length, curvature at mesh vertices and on an
// n × n parameter grid restricted to the trimmed face, its width (twice the
// largest distance of an inside grid point from the boundary), the
// continuity across interior knot lines of spline faces, and on request the
// control net. Nothing is judged here.
//
// The inside test works in (u, v): the face's mesh triangles are bucketed
// into an n × n grid over the mesh's uv box (a triangle goes into every
// bucket its slightly grown uv box overlaps), and a point is inside when a
// triangle of its bucket contains it, edges included within 1e-6·√|D| (D
// twice the triangle's signed uv area).
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "kernel/adapter/queries/sampled_face.hpp"
#include "kernel/api/operation_records.hpp"

namespace vantorel::kernel::adapter {

class UvTriangleGrid {
 public:
  // Buckets of `face`'s triangles over its mesh uv box, n per direction
  // (the face must have a mesh uv box; n ≥ 1).
  UvTriangleGrid(const SampledFace& face, std::size_t n);
  // Whether (u, v) lies in a triangle of `face`'s mesh.
  bool contains(const SampledFace& face, double u, double v) const;

 private:
  double u0_, v0_, du_, dv_;
  std::size_t n_;
  std::vector<std::vector<std::size_t>> buckets_;  // row by row, index i·n + j
};

// The interior knot values (runs within 1e-10 of the vector's length taken
// as one) where the surface is at most once continuously differentiable.
std::vector<double> low_continuity_knots(std::span<const double> knots, std::size_t degree);

// For each knot, the grid interval i of n points over [lo, hi] with
// g_i < knot ≤ g_(i+1); consecutive repeats collapsed.
std::vector<std::uint64_t> knot_grid_cells(std::size_t n, std::span<const double> knots, double lo,
                                           double hi);

// Face `face_index` of the sampled body; an index beyond its faces stops.
api::FaceAnalysis analyze_face(std::uint32_t face_index, const SampledBody& body,
                               std::uint64_t grid_size, bool include_control_net);

}  // namespace vantorel::kernel::adapter
