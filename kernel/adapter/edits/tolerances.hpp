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

// An offset surface is accepted where it keeps to the exact offset within
// this share of the model size, and never finer than the floor (model
// units): the general fit's own share (kOffsetFitTolerance), its floor ten
// times it, so a small body is not held finer than the fit reaches.
inline constexpr double kOffsetAcceptShare = 1e-5;
inline constexpr double kOffsetAcceptFloor = 1e-4;
// A circular-row offset is kept as exact only where it lies on the exact
// offset within this share of the size: rounding of its closed form, far
// inside any fit.
inline constexpr double kExactOffsetShare = 1e-10;

// Unit normals on either side of a knot line whose dot product is below
// this (about 1.4e-5 rad apart) meet in a crease: a smooth spline's normals
// across a knot agree to rounding.
inline constexpr double kCreaseCosine = 0.9999999999;

// Two faces whose unit normals at their meeting point have a dot product
// (in magnitude) above this, about 1.4e-3 rad, run too close to tangent for
// the strip between them to be rebuilt: their crossing is found only to the
// solver's tolerance divided by that angle.
inline constexpr double kTangentFacesCosine = 0.999999;

// Face classification in the (h, r) plane. A sample whose squared distance
// across the middle sample's normal is at most this (kFineLength squared)
// gives no curvature estimate; the circle's and the line fit's determinants
// below the same are singular, as samples 1e-9 apart give products of that
// size.
inline constexpr double kSampleSpread2 = 1e-18;
inline constexpr double kSingularFitDeterminant = 1e-18;

}  // namespace vantorel::kernel::adapter
