#pragma once
// Limits of the distance search, each with what it is relative to.
#include <cstddef>

namespace vantorel::core::check {

// Primitives per hierarchy leaf: a few exact pair tests beat another level
// of box tests.
inline constexpr std::size_t kLeafPrimitives = 4;
// Ranges up to this size are ordered by insertion sort.
inline constexpr std::size_t kInsertionSortLimit = 20;
// Squared lengths at or below this (mm², far below any modelled length) are
// degenerate directions.
inline constexpr double kDegenerateSquared = 1e-300;
// Segments count as parallel when the determinant is at most this fraction
// of the product of their squared lengths.
inline constexpr double kParallelFraction = 1e-18;
// A plane crossing counts as inside a triangle up to this fraction of the
// squared normal length, so crossings on a shared edge are not missed.
inline constexpr double kInsideTriangleSlack = 1e-14;

// Lengths at or below this (mm) give no direction to a nearest point.
inline constexpr double kDegenerateLength = 1e-300;

// Exact refinement of a measured distance: the first candidates of the
// search are re-solved by alternating projections onto their exact shapes.
inline constexpr std::size_t kRefinedCandidates = 64;
inline constexpr int kRefineIterations = 200;
// The projections have settled when they move less than this fraction of
// the point's distance from the origin (a few units in the last place).
inline constexpr double kRefineConvergence = 1e-14;
// A refined pair may move this many tolerances from its candidate, or this
// fraction of the candidate's distance from the origin when that is more.
inline constexpr double kRefineReachTolerances = 50.0;
inline constexpr double kRefineReachRelative = 1e-6;
// Refined distances this close (mm) are equal; primitives this close touch.
inline constexpr double kRefineTie = 1e-12;
inline constexpr double kTouching = 1e-12;

inline constexpr double kDegreesPerRadian = 57.29577951308232;

// Distances measured on a display tessellation hold to this (mm): the
// display meshes' chord tolerance.
inline constexpr double kTessellationTolerance = 0.05;

// A circular edge whose sweep reaches this (degrees) is a full circle.
inline constexpr double kFullCircleDegrees = 359.999;

}  // namespace vantorel::core::check
