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

// Faces whose normals along their common edge differ by at most this
// (0.06°) join tangent for the shell's choice of extending an offset patch:
// a fillet's corner patch meets its rounds with normals 2e-5 apart, where
// faces meeting at an angle differ by far more.
inline constexpr double kTangentJoin = 1e-3;

// A pivot of the loft's derivative fit (sums of products of rational basis
// values, each in [0, 1]) below this would overflow the quotients it divides:
// only a pivot that is zero or near the smallest normal double is refused.
inline constexpr double kLoftPivotFloor = 1e-300;

// A point lies on a revolve's axis when its distance from it is below this
// share of its distance along it (plus one); a profile reaching across the
// axis by no more than this share of its width on one side stays on the
// other: a tenth of kRelativeLength, so profiles drawn on the axis to the
// sketch's rounding count as touching it, not crossing.
inline constexpr double kOnAxisShare = 1e-7;

// A profile's joint between two cubics is smooth when the sine between
// their legs there is at most this: a tenth of kRelativeLength, far inside
// what a sketch's tangent constraint leaves.
inline constexpr double kSmoothJointSine = 1e-7;

// A face whose outward unit normal runs along the pull (|n · pull| above
// this, within about 1.4e-3 rad) is perpendicular to the pull and cannot be
// drafted: the hinge of its tilt is undefined there.
inline constexpr double kPullAlongNormalCosine = 0.999999;

// A loft end's adjacent face whose unit normal is within about 4.5e-5 rad of
// the end section's normal (|cos| above this) lies in the section's plane
// and gives no leaving direction.
inline constexpr double kInSectionPlaneCosine = 0.999999999;

// A traced edge curve is split where its midpoint deviates by more than the
// tolerance or this share of the model size (at least one): a hundredth of
// kRelativeLength, above the rounding of the points it is traced through.
inline constexpr double kEdgeSplitShare = 1e-8;

// A skin's loops close within this share of the skin scale: a tenth of
// kRelativeLength, as their sections are joined end to end exactly.
inline constexpr double kLoopClosureShare = 1e-7;

// The fit tolerance of a shell's inner wall offsets, per unit of model
// size: a hundredth of the face edits' kOffsetFitTolerance, so that the
// fitted wall stays within a tenth of the share to which its meeting with
// the rim and the exact bands is checked (kRelativeLength).
inline constexpr double kShellOffsetFitTolerance = 1e-7;

// A wall's arc turning a whole number of quarter turns, less this share of a
// quarter (rounding of the turn it is measured from), takes that many
// rational quarter spans and not one more.
inline constexpr double kQuarterSpanRounding = 1e-9;

}  // namespace vantorel::kernel::adapter
