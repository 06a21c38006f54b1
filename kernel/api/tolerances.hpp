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
// Likewise at most this cosine of it (1 − 1e-12), so that a zero angle still
// leaves room for the rounding of unit normals' dot products.
inline constexpr double kMaxAngleCosine = 0.999999999999;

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

// A vector (a length, a loop's area vector) at or below this in magnitude gives
// no direction: far below any modelled size, and its reciprocal is far from
// overflow.
inline constexpr double kTinyLength = 1e-15;
// A length or divisor at or below this is too small to divide by: usable
// lengths exceed it, and divisors are raised to it, so that reciprocals stay
// far from overflow (the double's range ends near 1e308).
inline constexpr double kDivisionFloor = 1e-300;
// The size of a set of loops (their box's diagonal) is at least this (model
// units), so that shares of it never vanish.
inline constexpr double kMinLoopsSize = 1e-9;
// A split of a segment lands at least this share of it from either end, so
// that no piece is left without length: the nearer bound as a fraction, and
// the farther one as written (1 − 1e-9, kept as its own literal).
inline constexpr double kSplitEndShare = 1e-9;
inline constexpr double kSplitFarEnd = 0.999999999;
// The Jacobi rotations of an eigenvector search stop once the squared
// off-diagonal entries are at most this share of all squared entries: an
// off-diagonal size of 1e-16 of the matrix's, the double's own precision.
inline constexpr double kJacobiOffShare2 = 1e-32;
// Three fitted points lie on one line, so no circle passes through them, when
// the squared cross product of their chords is at most this (model units⁴): a
// triangle's area of 1e-12 mm², far below any arc a part is drawn with.
inline constexpr double kCollinearArea2 = 1e-24;
// A section's points lie on its plane, and boundary vertices snap together,
// within this share of the loops' size S = max(size, 1).
inline constexpr double kSectionPlaneShare = 1e-7;
// A guide's crossing of a section must reach the section's outline within this
// share of S (twice it for the final rail check): the guides are drawn to the
// outlines, usually to much finer than this, but need not be exact.
inline constexpr double kOutlineShare = 1e-4;
// Vertex fractions along the loops within this (a fraction of a loop) of a
// cluster's first are matched into that cluster.
inline constexpr double kClusterFraction = 1e-4;
// Loops are smooth when at every vertex the tangents out and in keep within
// this cosine of each other (an angle of 1.4e-3 radians): what a drawn curve
// meant to join tangentially reaches, a drawn corner never.
inline constexpr double kSmoothJoinCosine = 0.999999;
// Three points make no arc when twice their triangle's area is below this × the
// square of their size (1 + |s| + |m| + |e|): a hundred ulps of the products of
// unit-scale coordinates.
inline constexpr double kCollinearArcShare = 1e-14;
// Two offset walls meet in one corner point when their projections of the
// vertex are within this share of max(K, |x|), the path's reach from the origin.
inline constexpr double kCornerMeetShare = 1e-7;
// Three points make no arc when |u × v|² is at most this × r⁴ (r the longer
// chord): a sine of their turn of 1e-10, where the centre is lost to rounding.
inline constexpr double kCollinearArcSine2 = 1e-20;
// A sweep path is closed when its end returns to its start within this share of
// the path's scale (of at least 1).
inline constexpr double kPathGapShare = 1e-7;
// A path's pieces join tangentially when their tangents turn by at most this
// (radians) at the join: finer than any drawn corner, well above the rounding
// of the acos of a dot product of unit tangents near 1 (about 1.5e-8).
inline constexpr double kTangentJoinAngle = 1e-4;
// A path sweep starts where its profile is: the path's start must lie on the
// region the profile encloses within this share of the path's scale (of at
// least 1), far above the rounding of a point carried through a plane's frame.
inline constexpr double kProfileAtStartShare = 1e-6;
// A profile turning with its path stands square to the path's first piece
// when their directions differ by at most this (radians), as two pieces join
// smoothly at kTangentJoinAngle.
inline constexpr double kSquareProfileAngle = 1e-4;
}  // namespace vantorel::kernel::api
