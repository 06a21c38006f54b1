#pragma once
// The tolerances every floor of the kernel object shares, each with what it
// is relative to. A floor's own tolerances sit in its own tolerances.hpp.

namespace vantorel::kernel::adapter {

// Two lengths or points agree within this share of a reference length: the
// model size (a box diagonal, often at least 1), an edge's chord, a radius,
// a point's distance from the origin or the longer surface derivative, as
// each use says.
inline constexpr double kRelativeLength = 1e-6;

// A radius, thickness, extent, distance or size not above this, in model
// units, counts as none.
inline constexpr double kSmallestLength = 1e-6;

// A (doubled) vector area whose components are all within this, in model
// units squared, has no normal.
inline constexpr double kSmallestArea = 1e-6;

// The sine between unit directions (|a × b|), or the cosine of a direction
// against a plane's normal (d · n), below which they count as parallel (the
// direction lying in the plane).
inline constexpr double kParallelSine = 1e-6;

// An angle (radians) at most this counts as none.
inline constexpr double kSmallestAngle = 1e-6;

// Parameters within this share of their range (or, on a range normalised
// to [0, 1], this far apart) count as one; a range not above it is empty.
inline constexpr double kParameterTolerance = 1e-6;

}  // namespace vantorel::kernel::adapter
