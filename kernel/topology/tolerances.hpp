#pragma once
// The tolerances of topology.
namespace vantorel::kernel::topology {

// Polyline vertices are sorted into cubic cells of twice this side (model
// units), so that points within it of each other meet in one cell or a
// neighbour when a polyline graph is joined.
inline constexpr double kCellTolerance = 1e-6;

}  // namespace vantorel::kernel::topology
