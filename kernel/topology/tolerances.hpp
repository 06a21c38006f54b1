#pragma once
// The tolerances of topology.
namespace vantorel::kernel::topology {

// Polyline vertices are sorted into cubic cells of twice this side (model
// units), so that points within it of each other meet in one cell or a
// neighbour when a polyline graph is joined.
inline constexpr double kCellTolerance = 1e-6;

// A length at or below this is too small to divide by: a triangle's edge that
// short is none, and a squared length is raised to it before dividing, so
// that reciprocals stay far from overflow (the double's range ends near 1e308).
inline constexpr double kDivisionFloor = 1e-300;
// A ray runs parallel to a triangle's edge when the cosine between the ray and
// the edge's in-plane normal is below this: a few ulps of unit-scale values.
inline constexpr double kParallelToEdge = 1e-15;
}  // namespace vantorel::kernel::topology
