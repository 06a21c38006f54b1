#pragma once
// The tolerances of the boundary floor, each with what it is relative to
// (those every floor shares are in bodies/tolerances.hpp).

namespace vantorel::kernel::adapter {

// An end condition finds its support faces within this share of the skin's
// size scale (at least one) of each end point: ten times kRelativeLength,
// a reach for sections drawn on the support's edges or meshes rather than
// on its exact surfaces.
inline constexpr double kEndConditionShare = 1e-5;

// A support face whose unit normal at an end point is within about 1.4e-3
// rad of the end section's normal (|cos| at least this) lies in the
// section's plane and gives the condition no direction to leave along.
inline constexpr double kSupportInPlaneCosine = 0.999999;

// Guide curves are fitted to, and the cap rings closed within, these shares
// of the size scale and the coordinate scale: a tenth of kRelativeLength, so
// that the finished skin meets its sections well inside the checks that the
// solid's faces meet within kRelativeLength.
inline constexpr double kGuideFitShare = 1e-7;
inline constexpr double kCapClosureShare = 1e-7;

}  // namespace vantorel::kernel::adapter
