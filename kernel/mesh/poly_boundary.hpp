#pragma once
// The trimming loops of one face in its surface's (u, v) parameter plane,
// and the test whether a parameter point lies inside the trimmed region.
//
// A loop is a list of BoundaryPoint read as a closed polygon: its last
// vertex joins back to its first (a loop that repeats its first vertex has a
// zero-length closing edge, which changes nothing). The loop builder orients
// the largest loop counter-clockwise (u to the right, v up) and the others
// clockwise; this record takes the loops as they are and never changes them.
//
// The chunk index (boxes over runs of at most 32 edges, and a grid of cells
// over the box listing the chunks each cell meets) is built on the first
// contains() call, exactly once even when threads race for it, and is read
// without locking afterwards.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <unordered_map>
#include <vector>

#include "kernel/core/vector_math.hpp"

namespace vantorel::kernel::mesh {

// One vertex of a boundary polyline or trimming loop: its surface parameters
// and a 3-D point (the projected boundary point, or the surface point at
// (u, v) for points the loop builder inserts).
struct BoundaryPoint {
  double u = 0, v = 0;
  double x = 0, y = 0, z = 0;

  friend bool operator==(const BoundaryPoint&, const BoundaryPoint&) = default;
};

using BoundaryLoop = std::vector<BoundaryPoint>;

// The box of the edges first … end−1 of one loop; edge i joins vertex i to
// vertex i + 1 (modulo the loop's size), so the last chunk of a loop has
// end = its vertex count and its box includes vertex 0.
struct LoopChunk {
  double u_min, v_min, u_max, v_max;
  std::size_t loop, first, end;

  friend bool operator==(const LoopChunk&, const LoopChunk&) = default;
};

// Chunks loop by loop, starts 0, 32, 64, …; NaN coordinates are left out of
// the boxes (a box of only NaN stays (+inf, +inf, −inf, −inf)).
std::vector<LoopChunk> build_loop_chunks(const std::vector<BoundaryLoop>& loops);

class PolyBoundary {
 public:
  // Takes the loops over and computes their (u, v) box, ignoring NaN; with
  // no vertex at all uv_min = (+inf, +inf) and uv_max = (−inf, −inf).
  explicit PolyBoundary(std::vector<BoundaryLoop> loops);
  // A copy starts with its own, not yet built, chunk index.
  PolyBoundary(const PolyBoundary& other);
  PolyBoundary& operator=(const PolyBoundary& other);
  PolyBoundary(PolyBoundary&&) noexcept = default;
  PolyBoundary& operator=(PolyBoundary&&) noexcept = default;
  ~PolyBoundary() = default;

  const std::vector<BoundaryLoop>& loops() const noexcept { return loops_; }
  const core::Point2& uv_min() const noexcept { return uv_min_; }
  const core::Point2& uv_max() const noexcept { return uv_max_; }

  // True when (u, v) lies strictly inside the region (winding number > 0
  // along a ray whose direction is a fixed hash of the point); false outside
  // and for a point within about 1e-6 of a loop edge along that ray. The
  // answer for a point never changes between calls.
  bool contains(double u, double v) const;

  // contains(u, v) by testing the ray against every chunk's box in turn:
  // the same answer, the reference of the grid walk that contains() takes
  // over many loops (it tests only the chunks of the cells the ray passes).
  bool contains_by_scan(double u, double v) const;

  // contains(us[i], vs[j]) for every pair, at index i · vs.size() + j, with
  // the same answers: each line u = us[i] is scanned once for the edges
  // crossing it, which settles every point farther than a small margin from
  // all edges; the points within it are asked one by one.
  std::vector<std::uint8_t> contains_grid(std::span<const double> us, std::span<const double> vs) const;

  // contains(p.x, p.y) for every point, at its index, with the same answers:
  // the edges are binned once into vertical slabs of the box, and a point
  // farther than the grid form's margin from every edge of its slab takes
  // the winding of the upward ray through it (the edges of its slab crossing
  // above it); the points within the margin are asked one by one.
  std::vector<std::uint8_t> contains_points(std::span<const core::Point2> points) const;

  // The chunk index, built on first use.
  const std::vector<LoopChunk>& chunks() const;

 private:
  // Cells of the box, each listing the chunks whose box, grown by the ray
  // test's slack, meets it; chunks with a non-finite box are in `always`.
  struct ChunkGrid {
    double u0 = 0, v0 = 0, cell_u = 1, cell_v = 1;
    std::size_t nu = 0, nv = 0;  // 0: no grid, every chunk is scanned
    std::vector<std::uint32_t> start;  // nu · nv + 1 offsets into `ids`
    std::vector<std::uint32_t> ids;
    std::vector<std::uint32_t> always;
  };

  struct ChunkCell {
    std::once_flag built;
    std::vector<LoopChunk> chunks;
    ChunkGrid grid;
  };

  const ChunkCell& chunk_cell() const;

  std::vector<BoundaryLoop> loops_;
  core::Point2 uv_min_, uv_max_;
  std::unique_ptr<ChunkCell> cell_;
};

// Key of a parameter pair by the exact bits of u and v, for caches of surface
// points: −0.0 and +0.0 are different keys, as are NaNs with different bits,
// so a cached point always belongs to exactly the pair that was evaluated.
struct UvBits {
  std::uint64_t u, v;
  static UvBits of(double u, double v);
  friend bool operator==(const UvBits&, const UvBits&) = default;
};

struct UvBitsHash {
  std::size_t operator()(const UvBits& key) const noexcept;
};

// Surface points by their exact parameter pair.
using SurfacePointCache = std::unordered_map<UvBits, core::Point3, UvBitsHash>;

}  // namespace vantorel::kernel::mesh
