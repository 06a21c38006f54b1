#pragma once
// The tolerances of curve and surface division.
namespace vantorel::kernel::traits {

// The smallest chord tolerance a division accepts (model units): the point
// tolerance of the geometry, which no finer division could honour.
inline constexpr double kMinDivisionTolerance = 1e-6;

// A knot within this of a division's end parameter is that end (parameter
// units): the knot tolerance of the geometry.
inline constexpr double kEndKnotTolerance = 1e-6;

// A direction that a grid leaves whole counts as straight along it where
// the surface leaves the line of each chord across it (at the other list's
// lines, at a quarter, half and three quarters), and a cell's edges bend, by
// no more than this share of the tolerance, as a ruled side does: far below
// what the passes could tell.
inline constexpr double kStraightShare = 1e-3;
}  // namespace vantorel::kernel::traits
