#pragma once
// The tolerances of the queries floor, each with what it is relative to
// (those every floor shares are in bodies/tolerances.hpp).

namespace vantorel::kernel::adapter {

// Largest measuring tolerance relative to the smallest curvature radius.
// The two-pass extrapolation cancels the chord error only while the coarse
// pass (4t) is still governed by its chord: from about t / r = 1e-3 on, the
// grids' smallest segment counts and the whole steps of the closed-form
// divisions hold both passes at nearly the same mesh, and a ball then
// measures 2-3e-3 low. At t / r = 1e-4 a ball measures within about 2e-5,
// as a unit ball does with the box's tolerance alone. Bodies whose curves
// are large against their box keep the box's tolerance.
inline constexpr double kToleranceToRadius = 1e-4;
// A body whose wanted tolerance lies below this is measured on a copy
// scaled up about its box centre until the tolerance reaches it, and the
// figures are scaled back: the tessellation stops at 1e-6, where a
// ball of radius 2e-6 would get a handful of chords and measure 68 % low.
inline constexpr double kSmallestUnscaledChord = 1e-5;
// The tolerance the scaled copy is measured at: that of a unit ball.
inline constexpr double kScaledChord = 1e-4;
// The finest tolerance relative to the box diagonal (a hundredth of the
// box's own 2e-5) where finer meshes would cost too much (the cell budgets
// in mass_properties.cpp), so that an edge of a tiny radius on a large body
// cannot drive its large faces into millions of triangles.
inline constexpr double kFinestToDiagonal = 2e-7;

// A surface point whose area element |su × sv| lies below this share of the
// face's median area element is collapsed (a pole or a degenerate edge).
inline constexpr double kCollapsedAreaElement = 1e-6;

// A curvature (per model unit) at most this is straight: the comb shows no
// direction there.
inline constexpr double kStraightCurvature = 1e-12;
// The floor, in model units squared, of the mesh area a refined face area is
// compared with.
inline constexpr double kSmallestMeshArea = 1e-12;

// The flux measure (flux_volume.hpp). A foot point farther than this part
// of the shell's size from its edge point is not taken (intersection
// curves are found to about 1e-8 of it); nor a closed side farther apart
// than it, or a collapsed one.
inline constexpr double kFootTolerance = 1e-5;
// The flux of a constant field through a closed shell is zero; loops that
// leave more than this part of the shell's area did not close.
inline constexpr double kClosure = 1e-6;
// Rounding allowed, in radians, on a summed turning angle before it counts
// as reaching the fitted limit.
inline constexpr double kTurningSlack = 1e-12;

// A box is widened by this share of its diagonal before it is asked to lie
// within another (lumps of one body): far above the rounding of box corners,
// so a yes that the lump split would find is never lost, and a yes only
// costs that split.
inline constexpr double kLumpBoxWidening = 1e-5;

// The squared length of normal × tangent (both unit) at most this has no
// direction across the edge: a sine of 1e-10, where the cross product is
// rounding.
inline constexpr double kNoCrossSine2 = 1e-20;

// A parameter within this share of a periodic range from its end may sit on
// the seam, and both sides are tried: a foot found to kRelativeLength of a
// radius lies far closer, and the seam test itself decides by distance.
inline constexpr double kSeamNearShare = 1e-4;

// The locate tolerance of a face's foot-point track along an edge before a
// previous foot tightens it, as a share of one plus the face's largest
// distance from the origin: ten times kRelativeLength, as the first foot
// need not yet lie on the face's mesh as close as later ones.
inline constexpr double kTrackTolerance = 1e-5;

// Knots within this share of the knot vector's length are one run: far
// below any knot spacing a fit chooses, far above rounding of stored knots.
inline constexpr double kKnotRunShare = 1e-10;

// A 2 × 2 Gram or Hessian determinant below this share of the product of its
// diagonal is singular for a Newton step: a few hundred roundings of the
// products it is formed from.
inline constexpr double kSingularGramShare = 1e-14;
// A foot search stops once the squared distance to the point is at most
// this (model units squared): a distance of 1e-13, rounding on unit bodies.
inline constexpr double kSettledDistance2 = 1e-26;
// A foot search stops once a step lowers the squared distance by no more
// than this share of it: rounding of the evaluated point.
inline constexpr double kSettledDecrease = 1e-14;

// A mesh vertex is located on its face within this share of its distance
// from the origin (plus kFineLength): the mesh's vertices lie on the surface
// to rounding of their coordinates, far closer.
inline constexpr double kLocateShare = 1e-7;

// Two faces meet smoothly along an edge when their unit normals there have
// a dot product above this (within about 0.8°): a round's tangency, taken at
// sampled points, holds far closer; a crease drawn as one is wider.
inline constexpr double kSmoothEdgeCosine = 0.9999;

}  // namespace vantorel::kernel::adapter
