#pragma once
// Triangulations made straight from a face's loop and grid. First: the
// triangles of a face whose one loop runs once counter-clockwise around
// its (u, v) box along the box's four sides (a cylinder's side between two
// cross planes, a sphere's zone, a spline side trimmed by parameter lines),
// made straight from its grid instead of by incremental Delaunay insertion.
//
// Notation. The box is [u_lo, u_hi] × [v_lo, v_hi]. The loop's points fall
// into four sides, each in loop order from one box corner to the next:
// bottom (v = v_lo, u rising), right (u = u_hi, v rising), top (v = v_hi, u
// falling) and left (u = u_lo, v falling); the corners belong to both sides
// they join. U and V are the grid values strictly inside the box (nc and nr
// of them); grid node (i, j) is (U[i], V[j]). The inner rectangle
// [U[0], U[nc−1]] × [V[0], V[nr−1]] gets two triangles per cell, split along
// (i, j)–(i+1, j+1); the ring between it and the loop is four trapezoids,
// each between one side and the inner rectangle's parallel side, cut off at
// the diagonals from each box corner to the inner corner nearest to it. A
// trapezoid is zipped: every triangle takes two consecutive points of one
// of its two parallel chains and one of the other, advancing the chain
// whose next edge's midpoint comes first along the side, so that every
// triangle is counter-clockwise, none is degenerate and together they tile
// the box exactly once. A side's chain may hold side points besides the
// loop's: where a piece (two consecutive loop points of a side) spans grid
// lines, a vertex on each of them, lying on the piece in space.
// Centred triangulations instead cut the box along the grid lines into
// (nc + 1) × (nr + 1) cells, every side piece split at the grid lines it
// spans, and fan each cell (its corners and the loop points on its sides)
// about the surface's point at its centre.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "kernel/mesh/poly_boundary.hpp"
#include "kernel/meshing/predicates.hpp"

namespace vantorel::kernel::meshing {

// Loop coordinates within this fraction of the box's extent that way (of 1
// when the extent is smaller) of a side count as lying on it, and are
// merged onto it for the triangulation (loop vertices keep their own points
// and parameters): loop points projected onto a cylinder land a few ulps
// off the parameter lines they follow. A sphere's seam points near its
// poles land up to a few 1e-7 off; those faces keep the Delaunay path, as
// a hollow ball's inner and outer sides measured on grids came 1.9e-6 from
// its closed form instead of 4.8e-7.
inline constexpr double kSideMergeFraction = 1e-9;

// A parameter rectangle [u_lo, u_hi] × [v_lo, v_hi].
struct Box {
  double u_lo = 0.0, u_hi = 0.0, v_lo = 0.0, v_hi = 0.0;
};

// The sides of a rectangle face's box, in counter-clockwise order.
enum Side : int { kBottom = 0, kRight = 1, kTop = 2, kLeft = 3 };

// The coordinate along a side in its counter-clockwise direction.
inline double along(int side, PlanePoint p) {
  switch (side) {
    case kBottom: return p.x;
    case kRight: return p.y;
    case kTop: return -p.x;
    default: return -p.y;
  }
}

// The distinct loop points (a point equal to its predecessor, the closing
// one included, is dropped, and so is every point between the two ends of
// a run of points at one place in space: a side collapsed into a pole,
// whose parameters along the pole are arbitrary), as indices into the
// loop, their (u, v) merged onto the sides, and the points of each side as
// indices into that list, in loop order, corners at both ends.
struct RectangleSides {
  Box box;  // of the points kept
  std::vector<std::uint32_t> points;
  std::vector<PlanePoint> uv;
  std::array<std::vector<std::uint32_t>, 4> side;  // bottom, right, top, left
};

// The sides when `loops` is one loop whose points kept run counter-clockwise
// once around their finite box, every piece along one side (after merging) and each corner
// met exactly once; none otherwise (a clockwise loop, a hole, a piece across
// the box, a box thinner than four margins).
std::optional<RectangleSides> rectangle_sides(const mesh::PolyBoundary& loops);

// A vertex placed on a side piece, where a grid line crosses it: on the
// side in (u, v), on the straight segment between the piece's two loop
// points in space (so that the face's mesh still meets its neighbours'
// along that segment). `from` and `to` are the vertex indices of those loop
// points.
struct SidePoint {
  std::uint32_t from = 0, to = 0;
};

// The triangulation of a rectangle face. Vertices: first every distinct
// loop point in loop order (`boundary[k]` is its index in the loop, the
// same as sides.points; `uv` as merged), then the side points (side by
// side, bottom first, each in its side's order), then
// the grid nodes (i, j) in the order i·nr + j, then the cell centres
// (`cell_centres` of them: none, or those of a centred triangulation, cell
// (I, J) between the lines I and I + 1 of the box's u_lo, u and u_hi and
// the lines J and J + 1 of v_lo, v and v_hi, in the order I·(nr + 1) + J);
// triangles counter-clockwise in (u, v).
struct DirectTriangulation {
  std::vector<PlanePoint> uv;
  std::vector<std::uint32_t> boundary;
  std::vector<std::array<std::uint32_t, 3>> triangles;
  std::vector<SidePoint> side_points;
  std::size_t cell_centres = 0;
};

// Per side (bottom, right, top, left), one flag per piece (the pieces of
// RectangleSides::side[s], from its point k to point k + 1): whether the
// piece gets a side point at every grid line it spans.
using SideSplits = std::array<std::vector<std::uint8_t>, 4>;

// The grid lines that piece k of `side` spans strictly between its ends:
// indices [first, last) into `u` (bottom and top) or `v` (right and left),
// ascending by value whatever the side's direction.
std::pair<std::size_t, std::size_t> spanned_grid_lines(const RectangleSides& sides, int side,
                                                       std::size_t piece, std::span<const double> u,
                                                       std::span<const double> v);

// spanned_grid_lines(sides, side, k, u, v) for every k in order, for
// ascending `u` and `v` (the grid rectangle_grid takes): one walk along the
// grid lines instead of two bisections for each k, since a side's points
// follow each other along it.
std::vector<std::pair<std::size_t, std::size_t>> side_spanned_grid_lines(
    const RectangleSides& sides, int side, std::span<const double> u, std::span<const double> v);

// The triangulation for interior values `u` and `v` (ascending, strictly
// inside the box beyond the merging margin); none when either list is empty
// or a value lies elsewhere. The pieces `splits` marks (none: no piece) are
// cut at the grid lines they span, so that the ring's triangles along them
// span one grid interval each instead of fanning from the piece's ends.
// With `centred`, every piece is cut so and the box is fanned cell by cell
// about the cells' centres (see above) instead of two triangles per inner
// cell and a zipped ring; none when a chain misses a grid line.
std::optional<DirectTriangulation> rectangle_grid(const RectangleSides& sides,
                                                  std::span<const double> u,
                                                  std::span<const double> v,
                                                  const SideSplits* splits = nullptr,
                                                  bool centred = false);

// The triangles of a face whose one loop is strictly convex (every turn to
// the left by the exact predicate), counter-clockwise and once around (its
// turns add up to one revolution) in (u, v), such as a planar cap: a strip
// zig-zagging from the loop's first point between its two ends,
// (l, l+1, r) and (l, r−1, r) in turn. Vertices as above, all loop points;
// none for any other loop.
std::optional<DirectTriangulation> convex_loop_strip(const mesh::PolyBoundary& loops);

// The cells of a face's grid that are made straight from the grid, two
// triangles each, instead of by Delaunay insertion of their corners.
//
// Notation. u (nu values) and v (nv values) ascending; cell (i, j) is
// [u[i], u[i+1]] × [v[j], v[j+1]], flat index i·(nv−1) + j; node (i, j) is
// (u[i], v[j]), flat index i·nv + j. A cell is direct when no loop piece's
// box, widened by kLoopCellMargin, meets it and its four nodes are inside
// the loops: no loop point lies on or near it, no loop crosses it, so its
// two triangles (i, j)–(i+1, j)–(i, j+1) and (i+1, j)–(i+1, j+1)–(i, j+1),
// counter-clockwise in (u, v), lie inside the face and meet every other
// triangle along whole grid edges. That diagonal, (i+1, j)–(i, j+1), is the
// one the Delaunay insertion of the grid row after row takes in its
// cocircular cells, so the crossings seeded from these meshes stay put. The Delaunay triangulation takes the
// nodes of the other cells (the ring of cells the loops cross or touch),
// with every edge between a direct and another cell as a constraint, so
// each of its triangles lies wholly inside or wholly outside the direct
// cells; those inside span the direct region's hole and are left out.
struct DirectCells {
  std::vector<double> u, v;
  std::vector<std::uint8_t> direct;  // per cell
  std::size_t count = 0;             // of direct cells

  std::size_t nu() const { return u.size(); }
  std::size_t nv() const { return v.size(); }
  bool is_direct(std::size_t i, std::size_t j) const {
    return i + 1 < u.size() && j + 1 < v.size() && direct[i * (v.size() - 1) + j] != 0;
  }
  // Whether node (i, j) is a corner of a cell that is not direct (cells
  // beyond the grid's outer lines count as not direct).
  bool on_ring(std::size_t i, std::size_t j) const;
  // on_ring for every node, flat node order, in one pass over the cells.
  std::vector<std::uint8_t> ring_nodes() const;
  // Whether the point lies in a direct cell (on a grid line: in one of the
  // cells beside it).
  bool covers(PlanePoint p) const;
  // Whether a–b is a grid edge (both ends equal to grid values bit for bit,
  // one coordinate shared) beside a direct cell.
  bool borders(PlanePoint a, PlanePoint b) const;
};

// Loop pieces within this fraction of the box's extent (of 1 when it is
// smaller) of a cell make it a ring cell: ten times the 1e-9 within which
// boundary constraints are split at vertices lying on them, so that no
// loop vertex can land on a direct cell's edge.
inline constexpr double kLoopCellMargin = 1e-8;

// The direct cells of the grid `u` × `v` for the loops, given which nodes
// the loops contain (flat node order).
DirectCells direct_cells(const mesh::PolyBoundary& loops, std::span<const double> u,
                         std::span<const double> v, std::span<const std::uint8_t> inside);

}  // namespace vantorel::kernel::meshing
