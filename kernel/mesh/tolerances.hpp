#pragma once
// The tolerances of polygon meshes and their boundaries. Lengths are model
// units (mm) unless a bound is a share of the edges it measures.
namespace vantorel::kernel::mesh {

// A ray runs parallel to a triangle's plane when the determinant of its hit
// test is at most this share of |e1| |e2| |d| (edges and direction): a sine
// of a millionth, far below any angle a mesh draws.
inline constexpr double kParallelRatio = 1e-6;

// A triangle is degenerate when every component of its edges' cross product
// is at most this share of |e1| |e2| (a sine of its angle between them).
inline constexpr double kDegenerateRatio = 1e-6;

// A point whose test ray meets a boundary edge within this distance of it
// lies on the boundary (the boundary's u, v units).
inline constexpr double kOnBoundary = 1e-6;

// Quad structuring: a quad's cross-product normal whose components are all
// within this of zero is none, and a corner turn (a triple product of edges)
// within it turns neither way (products of model lengths).
inline constexpr double kSmall = 1e-6;

// The candidate grids reach this share of the model's size (its largest box
// diagonal plus its largest coordinate) beyond the boxes: far above the
// rounding of the gap test at those coordinates.
inline constexpr double kGridMarginShare = 1e-9;

// A chord whose squared length is at most this (u, v units²) is a point: the
// test measures from its start.
inline constexpr double kShortChord2 = 1e-12;

// A boundary gets a point grid only when its box is wider and taller than
// this share of its largest coordinate, so that cells stay far above the
// rounding of the coordinates.
inline constexpr double kGridExtentShare = 1e-9;

// A segment-against-plane side bound below this is no use and every side is
// taken as near: its products with lengths would fall to subnormals.
inline constexpr double kMinSideBound = 1e-280;
}  // namespace vantorel::kernel::mesh
