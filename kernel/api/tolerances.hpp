#pragma once
// The tolerances of the geometry helpers the kernel interface owns (skins,
// sweeps, lofts). Lengths are model units (mm).
namespace vantorel::kernel::api {

// A closed sweep must bring its frame back to the start within this share of
// the path's scale, per entry of the transform.
inline constexpr double kClosedSweepShare = 1e-6;

// A helical sweep refuses a profile that comes nearer its axis than this
// share of the helix radius.
inline constexpr double kAxisClearanceShare = 1e-6;

// A biarc fits a piece of a loop when within this share of the loop's length,
// and never less than the absolute floor (model units).
inline constexpr double kBiarcFitShare = 1e-6;
inline constexpr double kMinBiarcFit = 1e-7;

// A piece spanning less than this fraction of its loop is not split further.
inline constexpr double kShortestPiece = 1e-6;

// A 2×2 least-squares system is singular when its determinant is at most this
// × the square of its trace's size (relative).
inline constexpr double kSingularShare = 1e-12;

// A fit uses at least this sine of its angle tolerance (dimensionless), so
// that a zero angle still leaves a bound above zero.
inline constexpr double kMinAngleSine = 1e-12;

// Two section centres nearer than this × (|centre| + 1) are at the same
// position (a share of the centre's distance from the origin, at least 1).
inline constexpr double kSamePositionShare = 1e-9;

// The vertex snapping distance that guide joins scale from is at least this
// (model units), however small the loops.
inline constexpr double kMinSnap = 1e-9;

// Plane crossings along a guide within this share of its length (a length of
// at least 1) are one.
inline constexpr double kCrossingMergeShare = 1e-9;

// A guide point at most this far past the last split of its segment (a
// fraction of the segment) lies on that split.
inline constexpr double kSameFraction = 1e-12;

// A point-tangent arc is a line when the chord's part across the tangent is
// at most this share of the chord.
inline constexpr double kStraightShare = 1e-9;

// Two unit tangents are parallel when |t0 − t1|², that is 2 (1 − t0·t1), is
// below this.
inline constexpr double kParallelTangents2 = 1e-12;

// A biarc is refused when one of its arcs is at most this share of its chord.
inline constexpr double kShortestArcShare = 1e-9;

// Profile points within this share of the profile's size (its largest
// coordinate or distance from the origin, at least 1) are one, and a piece
// no longer than that is none.
inline constexpr double kProfileShare = 1e-9;

// A sweep path piece no longer than this share of the path's scale has no
// length.
inline constexpr double kShortPathPieceShare = 1e-9;

// An arc through three points that turns less than this (radians) from its
// start to its end is a whole circle.
inline constexpr double kZeroArcAngle = 1e-12;

// An arc's count of angle steps is taken after this share of a step is taken
// off, so that an arc of whole steps gains none by rounding.
inline constexpr double kStepCountSlack = 1e-9;

// Two offset walls' directions whose cross product is below this in magnitude
// are parallel and do not meet.
inline constexpr double kParallelCross = 1e-12;

// Two circles whose centres are nearer than this (model units) are
// concentric and do not meet.
inline constexpr double kConcentric = 1e-12;

// An offset piece vanishes when what is left of it, a circle's radius or a
// line's length along the original, is at most this share of the original
// (of a radius of at least 1).
inline constexpr double kVanishShare = 1e-9;

// A profile encloses no area when its signed area is at most this × the
// square of its size.
inline constexpr double kNoAreaShare = 1e-12;

// An offset arc that turns less than this (radians) vanishes.
inline constexpr double kVanishedSweep = 1e-9;

// A sphere fit's pivot not above this share of the largest diagonal entry of
// its normal equations is taken for zero (the points lie on a plane or a
// circle): about a thousand times the double's precision, room for the
// rounding of the sums of squared coordinates.
inline constexpr double kFitPivotShare = 1e-13;

}  // namespace vantorel::kernel::api
