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

}  // namespace vantorel::kernel::adapter
