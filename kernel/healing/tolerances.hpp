#pragma once
// The tolerances of shell healing. Lengths are model units (mm); parameters
// are a surface's own u and v (or a seam's or edge's own parameter).
namespace vantorel::kernel::healing {

// The smallest polyline tolerance a seam split accepts (model units): the
// point tolerance of the geometry, which no finer polyline could honour.
inline constexpr double kMinTolerance = 1e-6;

// A length at or below this (model units) is none.
inline constexpr double kPointTolerance = 1e-6;

// Two parameter values (or the u, v of two boundary points) are the same,
// and a point lies on a parameter-space line, when within this (parameter
// units, per coordinate or as a distance).
inline constexpr double kParameterTolerance = 1e-6;

// A Newton iteration on a seam or edge parameter has converged once its
// step is at most this (parameter units).
inline constexpr double kStepTolerance = 1e-6;

// Points that the closed edge and the rotation about its axis give for one
// place agree to about 1e-12 of the face's size after rounding; this share
// of the size still tells a point on the axis from one off it.
inline constexpr double kAxisSlack = 1e-6;

// Two-edge sliver faces narrower than this share of the model's size, and
// never less than the absolute floor (model units), are removed.
inline constexpr double kSliverShare = 1e-6;
inline constexpr double kMinSliver = 1e-5;

// The model tolerance of the healing is this share of the model's size, kept
// between the two bounds (model units): finer than any gap a drawn part
// means, coarser than the rounding of a file's coordinates; and never below
// the floor share of the size, past which an edge would be divided into more
// points than can be placed on its surface in bounded time.
inline constexpr double kModelToleranceShare = 0.001;
inline constexpr double kMinModelTolerance = 1e-4;
inline constexpr double kMaxModelTolerance = 0.05;
inline constexpr double kModelToleranceFloorShare = 1e-7;

// An edge's box for the pass-through tests comes from a division no finer
// than ten point tolerances (10 × 1e-6 as computed in double precision): the
// box only screens candidates, so a coarser division serves.
inline constexpr double kPassThroughChordFloor = 9.999999999999999e-6;

// A pass-through split lies inside its edge, and two splits are apart, when
// farther than this share of the edge's parameter range plus the floor
// (parameter units): well above the rounding of the crossing search.
inline constexpr double kSplitParameterShare = 1e-8;
inline constexpr double kSplitParameterFloor = 1e-10;

// A direction of a surface is closed only when its parameter range is longer
// than this (parameter units) and its boundary curves across it coincide
// within this share of the surface's size (a size of at least 1).
inline constexpr double kShortestPeriod = 1e-9;
inline constexpr double kClosedGapShare = 1e-9;

// Seam crossings within this share of the curve's parameter range (a range of
// at least 1) of each other are one, and of its ends are at the ends.
inline constexpr double kCrossingShare = 1e-9;

// An edge's middle at most this share of the period outside a periodic range
// still lies in it.
inline constexpr double kPeriodSlack = 1e-9;

}  // namespace vantorel::kernel::healing
