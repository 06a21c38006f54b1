#pragma once
// The tolerances of the curve, surface and parameter geometry. Lengths are
// model units (mm); parameters are the entity's own (a curve's t, a
// surface's u and v), which the modelling keeps of the order of the model.
namespace vantorel::kernel::geometry {

// Two points coincide, a point lies on a curve, surface, plane or axis, and a
// coordinate or distance counts as zero when within this (model units, per
// coordinate or as a distance): well above the rounding of coordinates of a
// part a few metres across, well below any feature a part is drawn with.
inline constexpr double kPointTolerance = 1e-6;

// Ten point tolerances (9.999999999999999e-6 in double precision): the slack
// of intersection-curve tests built on a few point-tolerance steps.
inline constexpr double kTenTolerances = 10.0 * kPointTolerance;

// Two parameter values (or the u, v of two surface parameters) are the same
// when within this (parameter units, per coordinate).
inline constexpr double kParameterTolerance = 1e-6;

// A Newton iteration on curve or surface parameters has converged once its
// step is at most this (parameter units, per coordinate).
inline constexpr double kStepTolerance = 1e-6;

// Knots within this distance are one run; ranges at most this long are zero
// (parameter units).
inline constexpr double kKnotTolerance = 1e-6;

// A sine at or below this is zero (dimensionless): a point on the pole or the
// axis, where the longitude is undefined, or two unit normals parallel.
inline constexpr double kSineTolerance = 1e-6;

// A summed cross-product normal of loops (model units²), or the Gram
// determinant of a parallelogram's edges (its area squared), at or below
// this has no plane.
inline constexpr double kAreaTolerance = 1e-6;

// How far inside its profile, as a share of the profile's parameter range,
// a revolution's meridian search starts again when its start lies on the
// axis (a pole, where the profile's distance from the axis has no rate):
// within the nearest of the presearch's samples, and far enough from the
// pole for the profile's rates to lead the iteration.
inline constexpr double kPoleStartStep = 1e-3;

// A point whose squared distance from a sphere's centre is at most this (so
// within 1e-3 model units of it) starts the foot-point search at the pole.
inline constexpr double kNearCentre2 = 1e-6;

// A squared edge or sweep length at or below this (model units²) gives no
// direction to compare.
inline constexpr double kShortLength2 = 1e-6;

// A torus is a spindle when its minor radius exceeds the major one by more
// than this share of their sum.
inline constexpr double kSpindleShare = 1e-6;

// A homogeneous weight at or below this in magnitude is taken as zero when
// a rational form is read back or recognised (weights are of order 1).
inline constexpr double kWeightTolerance = 1e-6;

// A circle, cylinder, cone or torus needs radii above this (model units) to
// have a rational form.
inline constexpr double kMinRadius = 1e-6;

// A matrix is affine when its bottom row is (0, 0, 0, 1) within this per
// entry (dimensionless entries of a transform of unit scale).
inline constexpr double kAffineRowTolerance = 1e-6;

// Sphere recognition from rational patches: denominators at or below this
// are none, and centres and radii agree within this × max(size, 1).
inline constexpr double kSphereTolerance = 1e-7;

// A transform is a similarity fit for a surface of revolution when its axis
// columns' squared lengths, their dot products and its bottom row agree with
// those of a similarity within this (absolute, of a transform of unit scale).
inline constexpr double kSimilarityTolerance = 1e-10;

// A polynomial root whose imaginary part is within this is real.
inline constexpr double kRealRootTolerance = 1e-6;

// A point of a T-mesh within this parameter distance of a ray lies on it.
inline constexpr double kRayTolerance = 1e-6;

// A point within this of a polygon's vertex, or of an edge along the line of
// its winding ray, lies on the polygon's boundary (plane units, per coordinate).
inline constexpr double kBoundaryTolerance = 1e-6;

// A foot-point search has found a minimum when the smallest eigenvalue of the
// squared distance's Hessian is at least -this × its largest entry
// (relative): curvature within rounding of flat counts as none.
inline constexpr double kMinimumCurvatureShare = 1e-12;

// A sum of unit normals shorter than this (dimensionless) has cancelled out
// and gives no direction.
inline constexpr double kNormalSumTolerance = 1e-9;

// Two directions are parallel when the squared sine of their angle,
// |a × b|² against |a|² |b|², is at most this.
inline constexpr double kParallelSine2 = 1e-12;

// A span of angle is counted in quarter turns after this share of a quarter
// is taken off, so that a span of whole quarters gains no piece by rounding.
inline constexpr double kQuarterSlack = 1e-9;

// Two parameter points whose squared distance is at most this are one
// (parameter units², the square of the parameter tolerance).
inline constexpr double kSameParameter2 = 1e-12;

// A transform is a similarity when its axis columns' lengths agree within
// this share of the first's length (at least 1), and their dot products are
// within this × its squared length.
inline constexpr double kSimilarityShare = 1e-9;

// A foot-point search's damped step has stopped moving once it changes a
// parameter by at most this share of the parameter's size (its range's
// largest magnitude, plus 1): some fifty ulps, the rounding of the step.
inline constexpr double kParameterStepShare = 1e-14;
// The damping added to a foot-point search's normal equations scales each
// diagonal entry, raised to at least this share of the largest, so that a
// vanishing derivative still gets damped.
inline constexpr double kDampingDiagonalShare = 1e-12;
// A Hessian's off-diagonal entry at or below this in magnitude is none: its
// eigenvectors are the parameter axes (the double's range ends near 1e-308).
inline constexpr double kZeroTwist = 1e-300;
// A surface derivative whose squared length is below this has no direction (a
// length of 1e-12, far below any rate a modelled surface has).
inline constexpr double kShortDerivative2 = 1e-24;
// Two surface derivatives are parallel, giving no normal, when the sine of
// their angle is at most this: well above the rounding of their cross product.
inline constexpr double kParallelDerivativesSine = 1e-7;
}  // namespace vantorel::kernel::geometry
