#pragma once
// The tolerances of topology.
namespace vantorel::kernel::topology {

// Polyline vertices are sorted into cubic cells of twice this side (model
// units), so that points within it of each other meet in one cell or a
// neighbour when a polyline graph is joined.
inline constexpr double kCellTolerance = 1e-6;

// A triangle's edge at or below this length is none (dividing by it would
// overflow: the double's range ends near 1e-308).
inline constexpr double kDivisionFloor = 1e-300;
// A ray runs parallel to a triangle's edge when the cosine between the ray and
// the edge's in-plane normal is below this: a few ulps of unit-scale values.
inline constexpr double kParallelToEdge = 1e-15;
}  // namespace vantorel::kernel::topology
