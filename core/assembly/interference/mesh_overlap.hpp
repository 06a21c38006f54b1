#pragma once
// An estimate of how much two triangle soups overlap inside a box, from the
// triangles alone: parallel rays along z through a regular grid of sample
// points over the box's x-y extent, each ray's inside stretches of both
// soups, and the length they share. Other ray directions are had by
// permuting the coordinates of triangles and box before the call.
//
// Each soup is expected to bound closed volumes (every ray enters and leaves
// an even number of times); a ray with an odd number of hits in either soup
// is skipped.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace vantorel::core::assembly {

// Three corners (x0, y0, z0, x1, y1, z1, x2, y2, z2), in one common frame.
using Triangle = std::array<double, 9>;

struct Box3 {
  std::array<double, 3> min{};
  std::array<double, 3> max{};
};

// Triangle indices per cell of a columns × rows grid over a box's x-y
// extent; cell index = column + columns × row. A triangle is listed in
// every cell its x-y box touches.
struct TriangleGrid {
  std::uint32_t columns = 1;
  std::uint32_t rows = 1;
  std::array<double, 2> origin{};
  std::array<double, 2> cell_size{};
  std::vector<std::vector<std::uint32_t>> cells;
};

TriangleGrid build_triangle_grid(std::span<const Triangle> triangles, const Box3& box, std::uint32_t columns,
                                 std::uint32_t rows);

struct MeshOverlap {
  // x, y: the extent of the sample points whose rays found an overlap; z:
  // the input box's z range; +inf / -inf corners when no ray found one.
  Box3 box;
  double volume = 0.0;       // shared length above the tolerance × cell area, summed
  double depth = 0.0;        // the longest single shared stretch above the tolerance
  double area = 0.0;         // rays with an overlap above the tolerance × cell area
  double thin_volume = 0.0;  // as volume, for rays whose every stretch is within the tolerance
  double thin_area = 0.0;
};

// The grid the estimate casts its rays through: cells of edge
// √(w·d / 25600) (about 160 × 160 on a square box), at most 400 along each
// side, at least 1.
std::array<std::uint32_t, 2> overlap_grid_size(const Box3& box);

// Never fails; non-finite coordinates only make rays miss or be skipped.
MeshOverlap estimate_mesh_overlap(std::span<const Triangle> a, std::span<const Triangle> b, const Box3& box,
                                  double tolerance);

}  // namespace vantorel::core::assembly
