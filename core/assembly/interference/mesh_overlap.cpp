#include "core/assembly/interference/mesh_overlap.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/saturating_cast.hpp"
#include "base/total_order.hpp"

namespace vantorel::core::assembly {

namespace {

// Rays per box: 160 × 160 on a square box keeps one call near a few
// milliseconds while a 10 mm clash still gets cells of 0.06 mm.
constexpr double kSamplesPerBox = 25600.0;
// Cell edge floor: keeps a flat (zero-depth) box from dividing by zero in
// the size rule; the count limit below then decides the grid.
constexpr double kMinCellEdge = 1e-9;
constexpr std::uint32_t kMaxCellsPerSide = 400;
// Projected triangles with |det| below this (mm²·2) have no usable x-y
// area: far below any real facet, far above rounding of a sliver.
constexpr double kMinProjectedDet = 1e-18;
// Sample offsets inside a cell (1 − 1/φ and 1/φ): off-centre so that rays
// through meshes built on the same grid do not run along their edges.
constexpr double kSampleOffsetX = 0.381966011250105;
constexpr double kSampleOffsetY = 0.618033988749895;
// Hit lists up to this length are sorted by insertion.
constexpr std::size_t kInsertionSortLimit = 20;

// ⌊value⌋ as an index into [0, last]: negative and NaN give 0.
std::uint32_t clamp_index(double value, std::uint32_t last) {
  return std::min(base::saturating_cast<std::uint32_t>(std::floor(value)), last);
}

std::uint32_t grid_count(double value) {
  const std::uint32_t n = std::min(base::saturating_cast<std::uint32_t>(std::ceil(value)), kMaxCellsPerSide);
  return n == 0 ? 1 : n;
}

void sort_hits(std::vector<double>& hits) {
  if (hits.size() <= kInsertionSortLimit) {
    for (std::size_t i = 1; i < hits.size(); ++i) {
      const double h = hits[i];
      std::size_t j = i;
      for (; j > 0 && base::total_order_less(h, hits[j - 1]); --j) hits[j] = hits[j - 1];
      hits[j] = h;
    }
  } else {
    std::sort(hits.begin(), hits.end(), [](double x, double y) { return base::total_order_less(x, y); });
  }
}

// The z of every triangle of the point's cell whose x-y projection holds
// the point (edges and corners included), sorted.
void ray_hits(std::span<const Triangle> triangles, const TriangleGrid& grid, double x, double y,
              std::vector<double>& hits) {
  hits.clear();
  const std::uint32_t column = clamp_index((x - grid.origin[0]) / grid.cell_size[0], grid.columns - 1);
  const std::uint32_t row = clamp_index((y - grid.origin[1]) / grid.cell_size[1], grid.rows - 1);
  for (std::uint32_t index : grid.cells[column + grid.columns * row]) {
    const Triangle& t = triangles[index];
    const double e1x = t[3] - t[0], e1y = t[4] - t[1];
    const double e2x = t[6] - t[0], e2y = t[7] - t[1];
    const double det = e1x * e2y - e1y * e2x;
    if (!(std::abs(det) >= kMinProjectedDet)) continue;
    const double vx = x - t[0], vy = y - t[1];
    const double w1 = (vx * e2y - vy * e2x) / det;
    const double w2 = (e1x * vy - e1y * vx) / det;
    const double w0 = 1.0 - w1 - w2;
    if (w0 >= 0.0 && w1 >= 0.0 && w2 >= 0.0) hits.push_back(w0 * t[2] + w1 * t[5] + w2 * t[8]);
  }
  sort_hits(hits);
}

struct Walk {
  double sum = 0.0;
  double largest = 0.0;
};

// Shared stretches of the inside intervals [h0, h1], [h2, h3], ... of both
// hit lists, counting each stretch longer than `above`.
Walk shared_stretches(const std::vector<double>& a, const std::vector<double>& b, double above) {
  Walk walk;
  std::size_t i = 0, j = 0;
  while (i + 1 < a.size() && j + 1 < b.size()) {
    const double stretch = std::min(a[i + 1], b[j + 1]) - std::max(a[i], b[j]);
    if (stretch > above) {
      walk.sum += stretch;
      walk.largest = std::max(walk.largest, stretch);
    }
    if (a[i + 1] < b[j + 1]) {
      i += 2;
    } else {
      j += 2;
    }
  }
  return walk;
}

bool finite(double x, double y, double z) { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

void widen(Box3& box, double x, double y, double z) {
  if (!finite(x, y, z)) return;
  const std::array<double, 3> p{x, y, z};
  for (int k = 0; k < 3; ++k) {
    box.min[k] = std::min(box.min[k], p[k]);
    box.max[k] = std::max(box.max[k], p[k]);
  }
}

}  // namespace

TriangleGrid build_triangle_grid(std::span<const Triangle> triangles, const Box3& box, std::uint32_t columns,
                                 std::uint32_t rows) {
  TriangleGrid grid;
  grid.columns = std::max<std::uint32_t>(columns, 1);
  grid.rows = std::max<std::uint32_t>(rows, 1);
  grid.origin = {box.min[0], box.min[1]};
  grid.cell_size = {(box.max[0] - box.min[0]) / grid.columns, (box.max[1] - box.min[1]) / grid.rows};
  grid.cells.assign(std::size_t{grid.columns} * grid.rows, {});
  constexpr double kInf = std::numeric_limits<double>::infinity();
  for (std::size_t n = 0; n < triangles.size(); ++n) {
    const Triangle& t = triangles[n];
    double lo[2] = {kInf, kInf}, hi[2] = {-kInf, -kInf};
    for (int corner = 0; corner < 3; ++corner) {
      for (int k = 0; k < 2; ++k) {
        const double v = t[3 * corner + k];
        if (std::isnan(v)) continue;
        lo[k] = std::min(lo[k], v);
        hi[k] = std::max(hi[k], v);
      }
    }
    if (hi[0] < box.min[0] || lo[0] > box.max[0] || hi[1] < box.min[1] || lo[1] > box.max[1]) continue;
    if (lo[0] > hi[0] || lo[1] > hi[1]) continue;  // every coordinate NaN
    const std::uint32_t c0 = clamp_index((lo[0] - grid.origin[0]) / grid.cell_size[0], grid.columns - 1);
    const std::uint32_t c1 = clamp_index((hi[0] - grid.origin[0]) / grid.cell_size[0], grid.columns - 1);
    const std::uint32_t r0 = clamp_index((lo[1] - grid.origin[1]) / grid.cell_size[1], grid.rows - 1);
    const std::uint32_t r1 = clamp_index((hi[1] - grid.origin[1]) / grid.cell_size[1], grid.rows - 1);
    for (std::uint32_t r = r0; r <= r1; ++r) {
      for (std::uint32_t c = c0; c <= c1; ++c) grid.cells[c + grid.columns * r].push_back(static_cast<std::uint32_t>(n));
    }
  }
  return grid;
}

std::array<std::uint32_t, 2> overlap_grid_size(const Box3& box) {
  const double w = box.max[0] - box.min[0];
  const double d = box.max[1] - box.min[1];
  double edge = std::sqrt(w * d / kSamplesPerBox);
  if (!(edge >= kMinCellEdge)) edge = kMinCellEdge;
  return {grid_count(w / edge), grid_count(d / edge)};
}

MeshOverlap estimate_mesh_overlap(std::span<const Triangle> a, std::span<const Triangle> b, const Box3& box,
                                  double tolerance) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  MeshOverlap result;
  result.box.min = {kInf, kInf, kInf};
  result.box.max = {-kInf, -kInf, -kInf};
  const auto [columns, rows] = overlap_grid_size(box);
  const TriangleGrid grid_a = build_triangle_grid(a, box, columns, rows);
  const TriangleGrid grid_b = build_triangle_grid(b, box, columns, rows);
  const double cw = (box.max[0] - box.min[0]) / columns;
  const double ch = (box.max[1] - box.min[1]) / rows;
  const double cell_area = cw * ch;
  std::vector<double> hits_a, hits_b;
  for (std::uint32_t r = 0; r < rows; ++r) {
    for (std::uint32_t c = 0; c < columns; ++c) {
      const double x = box.min[0] + (c + kSampleOffsetX) * cw;
      const double y = box.min[1] + (r + kSampleOffsetY) * ch;
      ray_hits(a, grid_a, x, y, hits_a);
      ray_hits(b, grid_b, x, y, hits_b);
      if (hits_a.size() % 2 != 0 || hits_b.size() % 2 != 0) continue;
      if (hits_a.size() < 2) continue;
      const Walk walk = shared_stretches(hits_a, hits_b, tolerance);
      if (walk.sum > 0.0) {
        result.volume += walk.sum * cell_area;
        result.area += cell_area;
        result.depth = std::max(result.depth, walk.largest);
        widen(result.box, x, y, box.min[2]);
        widen(result.box, x, y, box.max[2]);
        continue;
      }
      const Walk thin = shared_stretches(hits_a, hits_b, 0.0);
      if (thin.sum > 0.0) {
        result.thin_volume += thin.sum * cell_area;
        result.thin_area += cell_area;
      }
    }
  }
  return result;
}

}  // namespace vantorel::core::assembly
