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

}  // namespace vantorel::kernel::adapter
