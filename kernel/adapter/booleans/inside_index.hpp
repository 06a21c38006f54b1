#pragma once
// The ray-cast inside test of a point against a triangle soup, answered
// exactly as point_inside_mesh answers it but without visiting every
// triangle for every ray: the boundary sampling asks it thousands of times
// against the same soup.
//
// For each fixed ray direction d the soup is projected onto the plane at
// right angles to d (axes a, b) and the triangles are binned by their
// projected boxes on a uniform grid. A ray from p can only cross a triangle
// whose projection holds the projection of p, so only the triangles binned
// in that cell are tested, with the same crossing test. A triangle is
// binned row by row of the grid, in the cells its projection reaches within
// a pad far larger than the rounding of the projection, so no crossing is
// lost. A soup that would need more than 64 entries per triangle (or 2^20)
// in some direction is tested in full there, so memory stays bounded.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "kernel/adapter/bodies/tolerance_mesh.hpp"

namespace vantorel::kernel::adapter {

class InsideIndex {
 public:
  // Keeps a view of `soup`, which must outlive the index.
  explicit InsideIndex(std::span<const Triangle> soup);

  // point_inside_mesh(soup, point, rays), the same answer.
  bool inside(const core::Point3& point, std::size_t rays) const;

 private:
  struct Grid {
    core::Vector3 a, b;
    double min_x = 0.0, min_y = 0.0, cell_x = 1.0, cell_y = 1.0;
    std::size_t nx = 0, ny = 0;
    std::vector<std::uint32_t> starts;  // per cell, into `entries`; one more at the end
    std::vector<std::uint32_t> entries;
    std::vector<std::uint32_t> always;  // triangles without a finite projection
    double reach = 0.0;                 // beyond this, points skip the grid
    bool gridded = true;                // false: every query tests every triangle
  };
  Grid build(const core::Vector3& direction) const;
  std::size_t crossings(const Grid& grid, const core::Point3& p, const core::Vector3& d) const;

  std::span<const Triangle> soup_;
  std::array<Grid, kInsideRayCount> grids_;
};

}  // namespace vantorel::kernel::adapter
