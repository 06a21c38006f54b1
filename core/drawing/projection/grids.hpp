#pragma once
// Uniform sparse grids of square cells in the view plane, and two polyline
// operations of the projection.
//
// The cell of a value w for cell size h is ⌊w / h⌋ as a signed 64-bit integer
// with saturation (NaN → 0); a point's cell is (cell of u, cell of v). The
// maps are keyed by that pair; every scan walks cells in increasing i, then
// j, and lists in insertion order, so no answer depends on the hash.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/drawing/projection/records.hpp"

namespace vantorel::core::drawing::projection {

using GridCell = std::pair<std::int64_t, std::int64_t>;

// The grids' hash. A test seam: salting it must change no result.
struct GridCellHash {
  std::size_t operator()(const GridCell& cell) const noexcept;
};
// The salt of this thread's grid hashes (0 unless a test sets one).
void set_grid_hash_salt(std::uint64_t salt) noexcept;

std::int64_t grid_cell_of(double w, double cell);

// Welds points that fall within `tolerance` of a stored one (tolerance ≤ cell).
struct PointWeldGrid {
  double cell = 1.0;
  double tolerance = 0.0;
  std::unordered_map<GridCell, std::vector<std::size_t>, GridCellHash> cells;

  // The index of the first stored point within tolerance of p, else p's
  // index after appending it to `points`.
  std::size_t weld(Point2 p, std::vector<Point2>& points);
};

// The segments already drawn, each stored in every cell of the rectangle of
// cells its endpoints span. A cell's segments are a chain of chunks in one
// store the grid owns, in insertion order: a view of hundreds of holes
// stores millions, and a list of its own for each cell, grown by doubling,
// spent more on allocating, copying and reaching them than on the questions.
struct SegmentGrid {
  struct Segment {
    double pu, pv, qu, qv;
  };
  static constexpr std::uint32_t kNoChunk = 0xFFFFFFFFu;
  // The first and last chunk of a cell's segments (kNoChunk: none).
  struct Chain {
    std::uint32_t head = kNoChunk;
    std::uint32_t tail = kNoChunk;
  };
  static constexpr std::size_t kChunkSegments = 8;
  // Left unwritten until a cell takes it (count and next are set then): a
  // store zeroed ahead wrote each block twice, and a view of many short
  // runs of one or two segments a cell touched little more than a line of
  // each chunk.
  struct Chunk {
    std::uint32_t count;
    std::uint32_t next;
    Segment segments[kChunkSegments];
  };
  double cell = 1.0;
  std::unordered_map<GridCell, Chain, GridCellHash> cells;
  // The segment inserted last, asked first: a polyline's next segment
  // starts where it ends, so it answers most questions about that segment
  // before any cell is looked at.
  std::optional<Segment> last;
  // The chunk and place of the segment that answered last; it and the few
  // after it in its cell are asked next: a run lying along an earlier one
  // is answered, point after point, by that run's consecutive segments,
  // which a cell lists in order.
  mutable std::uint32_t answered_chunk = kNoChunk;
  mutable std::uint32_t answered_at = 0;

  // The cells of [first.i, first.i + nu) × [first.j, first.j + nv), where
  // a caller knows its segments will lie, held in a table instead of the
  // map (found without a hash); cells outside it stay in the map. Asked
  // before the first insert; it changes no answer.
  struct Window {
    GridCell first{0, 0};
    std::size_t nu = 0, nv = 0;
    std::vector<Chain> lists;
  };
  Window window{};
  // At most this many cells are held in a table (8 MB of chains).
  static constexpr std::size_t kWindowCells = std::size_t{1} << 20;
  void hold_window(GridCell first, std::size_t nu, std::size_t nv);

  void insert(Point2 p, Point2 q);
  // Some stored segment passes within t of the point.
  bool is_near(Point2 point, double t) const;
  // The same, of the segments that do not end at `point` (a run's own
  // segments ending there are not asked), nor join two points that follow
  // each other in `own` (a run's segments before its end, where they are
  // shorter than t).
  bool is_near_elsewhere(Point2 point, double t, std::span<const Point2> own = {}) const;
  // Some stored segment passes within t of the point, the point lying
  // alongside it (between −5 % and 105 % of its length).
  bool covers(Point2 point, double t) const;
  // Some stored segment that does not end at `point` passes within t of
  // it, its foot on the segment, or ends within `meet` of it: the point is
  // on a drawn line, not past that line's end.
  bool passes_elsewhere(Point2 point, double t, double meet) const;
  // How far the nearest stored segment that does not end at `point` lies
  // from it, of those within t (infinity where none is).
  double distance_elsewhere(Point2 point, double t) const;
  // The nearest point of the stored segments within t of the point that
  // neither end at it nor join two points that follow each other in `own`
  // (none where no such segment is).
  std::optional<Point2> nearest_elsewhere(Point2 point, double t,
                                          std::span<const Point2> own = {}) const;

  // The chain of cell (i, j), or null where nothing was stored there.
  const Chain* list_at(std::int64_t i, std::int64_t j) const;
  const Chunk& chunk(std::uint32_t k) const { return blocks[k / kBlockChunks][k % kBlockChunks]; }

  // Chunks live in blocks that never move, so a chain's numbers stay valid
  // as the store grows, and no segment is copied twice.
  static constexpr std::uint32_t kBlockChunks = 4096;
  std::vector<std::unique_ptr<Chunk[]>> blocks{};
  std::uint32_t chunk_count = 0;

 private:
  Chunk& chunk(std::uint32_t k) { return blocks[k / kBlockChunks][k % kBlockChunks]; }
  void append(Chain& chain, const Segment& s);
};

// Ramer–Douglas–Peucker against chord segments; the first of equal maxima
// wins. Returns a subset of the points in input order.
std::vector<Point2> simplify_polyline(std::span<const Point2> points, double tolerance);

// Whether an edge on a surface of revolution lies on the surface's outline:
// the radial direction at its middle point is across the line of sight.
bool lies_on_revolution_silhouette(std::span<const Point3> points, Point3 axis_point,
                                   Vector3 axis_direction, Vector3 view_direction);

}  // namespace vantorel::core::drawing::projection
