#pragma once
// The tolerances of the blends floor, each with what it is relative to
// (those every floor shares are in bodies/tolerances.hpp).

namespace vantorel::kernel::adapter {

// A blend's base tolerance, as a share of the model size (at least one):
// a tenth of kRelativeLength, so that its coarsest use, a hundred times it
// between points taken to be one, is ten times kRelativeLength and the
// lines taken to meet (ten times it) stand within kRelativeLength.
inline constexpr double kBlendToleranceShare = 1e-7;

// An edge is straight when its samples lie within this share of its chord
// (at least one) of the chord: the same tenth of kRelativeLength, so a
// straight edge that is stored as a spline still counts as a line.
inline constexpr double kStraightEdgeShare = 1e-7;

// A ray whose unit direction has a squared sine against a blend's axis below
// this (1e-9 rad) runs along the blend's cylinder and never meets it.
inline constexpr double kRayAlongAxis2 = 1e-18;

// An edge sample is tangent when the two faces' unit normals there have a
// dot product above this (about 4.5e-5 rad apart): a round's tangency holds
// far closer, a drawn crease is far wider.
inline constexpr double kTangentSampleCosine = 0.999999999;

// A mitre's side directions b, c are parallel when their Gram determinant
// (b · b)(c · c) − (b · c)² is below this: for unit directions, a sine of
// about 1e-9 between them, where the determinant is rounding.
inline constexpr double kMitreGramFloor = 1e-18;

// A round runs square to another round's axis when the cosine between their
// unit directions is below this: the rounding of directions built from unit
// normals stays far below it, a drawn tilt of a thousandth of a degree
// (1.7e-5) far above.
inline constexpr double kSquareCosine = 1e-9;

}  // namespace vantorel::kernel::adapter
