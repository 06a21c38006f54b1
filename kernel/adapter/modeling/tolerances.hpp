#pragma once
// The tolerances of the modeling floor, each with what it is relative to
// (those every floor shares are in bodies/tolerances.hpp).

namespace vantorel::kernel::adapter {

// A knot is removed when the control points rebuilt without it land within
// this of the old ones, in homogeneous coordinates (x·w, y·w, z·w, w); knot
// spans and blend ratios not above it count as zero while rebuilding.
inline constexpr double kRemovalTolerance = 1e-6;

// Beyond this fraction of the skin scale a side lies past a section plane,
// or past the plane of another side's sampled triangle: ten times what a
// section may deviate from its own plane.
inline constexpr double kSlabTolerance = 1e-5;

// A revolve angle below this, in degrees, is no sweep.
inline constexpr double kSmallestRevolveAngle = 1e-6;

// A profile curve's end control point is its end point when within this
// share of the point's distance from the origin (plus one) of it: a few
// roundings. Revolve moves only such a point onto the axis.
inline constexpr double kRevolveEndSlack = 1e-12;

// A rational weight within this of 1 is a plain weight: the curve or
// surface is polynomial there.
inline constexpr double kUnitWeight = 1e-12;

// Two faces run tangent along an edge when their outward unit normals differ
// by no more than this there (radians, about): a round's tangency holds to
// the fillet's own fit, far inside it, and a crease of 0.06° is well outside.
inline constexpr double kTangentNormal = 1e-6;

// A pivot of the loft's derivative fit (sums of products of rational basis
// values, each in [0, 1]) below this would overflow the quotients it divides:
// only a pivot that is zero or near the smallest normal double is refused.
inline constexpr double kLoftPivotFloor = 1e-300;

}  // namespace vantorel::kernel::adapter
