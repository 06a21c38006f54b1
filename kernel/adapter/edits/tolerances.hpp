#pragma once
// The tolerances of the edits floor, each with what it is relative to (those
// every floor shares are in bodies/tolerances.hpp).

namespace vantorel::kernel::adapter {

// Offsets smaller than this, in model units, leave their face's surface as
// it is.
inline constexpr double kNegligibleOffset = 1e-12;
// The fit tolerance of general offset surfaces, per unit of model size.
inline constexpr double kOffsetFitTolerance = 1e-5;

// Two placements are the same when every matrix entry agrees within this.
inline constexpr double kSameTransformEntry = 1e-12;

// Where moved faces meet, a direction in which the squared normals sum to
// less than this share of the largest is left alone by the first step: the
// faces there are tangent (normals within about 1e-5 of each other), so
// their crossing fixes the point only to the square root of the solver's
// tolerance, and the first step, from the old point, leaves it where the
// tangent faces touch.
inline constexpr double kTangentDirectionShare = 1e-10;

}  // namespace vantorel::kernel::adapter
