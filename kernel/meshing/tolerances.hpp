#pragma once
// The tolerances of tessellation. Lengths are model units (mm); parameters
// are a surface's own u and v (or a curve's t), which the modelling keeps of
// the order of the model.
namespace vantorel::kernel::meshing {

// The smallest chord tolerance a tessellation accepts (model units): the
// point tolerance of the geometry below, which no finer mesh could honour.
inline constexpr double kMinTolerance = 1e-6;

// Two points coincide, and a vector or length counts as zero, when within
// this (model units, per coordinate or as a length).
inline constexpr double kPointTolerance = 1e-6;

// The same bound relative to a point's size: a moved boundary point must stay
// within this × (|P| + 1) of where it was, since points of a large model lie
// on their surface only to a relative precision.
inline constexpr double kRelativePointTolerance = 1e-6;

// A squared distance at or below this (model units²) puts a point on a
// surface's parameter boundary.
inline constexpr double kNearPoint2 = 1e-6;

// Two parameter values (or the u, v of two boundary points) are the same,
// and a parameter span counts as none, when within this (parameter units,
// per coordinate).
inline constexpr double kParameterTolerance = 1e-6;

// A squared parameter distance, or a sum of them, at or below this
// (parameter units²) is too short to split or to tell two joins apart.
inline constexpr double kParameterTolerance2 = 1e-6;

// A curve or surface derivative at or below this length (model units per
// parameter unit) has no direction: the edge or boundary there is degenerate
// or runs through a pole.
inline constexpr double kZeroDerivative = 1e-6;

// A derivative at most this share of the other one at the same point is
// collapsed: the boundary point lies on a pole line of that direction.
inline constexpr double kCollapsedShare = 1e-6;

// A pole line is found when the derivative length across it falls to this
// share of the length at the start (or to kZeroDerivative, the larger), and
// the length must change by more than this per parameter unit to be followed.
inline constexpr double kPoleShare = 1e-6;
inline constexpr double kFlatSlope = 1e-6;

// A (u, v) point within this distance of another point, or of a segment it
// lies along, is on it (parameter units, as a distance): a vertex on a
// constraint segment, a chunk's first point on the last one of the run before.
inline constexpr double kSameUv = 1e-9;
// The (u, v) box searched for vertices on a segment grows by this each way:
// twice kSameUv, so that a vertex within kSameUv of the segment is in it.
inline constexpr double kOnSegmentBoxMargin = 2e-9;

// A triangle (or grid cell) whose doubled (u, v) area is at most this
// (parameter units²) is flat: it is neither tested nor kept.
inline constexpr double kMinDoubledUvArea = 1e-12;

// A loop piece runs along a parameter line when its u (or v) is constant
// within this share of the loops' extent that way (an extent of at least 1).
inline constexpr double kIsoLineShare = 1e-9;

// A derivative bound proves the derivative clear of zero only when above
// this share of the size of the terms it is made of, far above their rounding.
inline constexpr double kBoundShare = 1e-9;
// It must also exceed this floor (model units per parameter unit): a few point
// tolerances of travel per unit of parameter, which no rounding of the terms
// of a part's size reaches.
inline constexpr double kMinDerivativeBound = 4e-6;

// A corner's surface point within this share of the step from the previous
// point is the previous point: the surface collapses there.
inline constexpr double kCollapsedCornerShare = 1e-9;

// A measuring or display mesh takes a patch whose normals agree for planar
// only where its points lie in the plane through its centre within this
// share of their farthest distance from the centre: far above the rounding
// of points on a plane (1e-16 of their size), far below any bulge a chord
// could see.
inline constexpr double kPlanarPatchFlatness = 1e-9;
// A patch can be planar only when its normals at the corners and the middle
// keep within this cosine of the middle's (an angle of 1.4e-3 radians): a
// cheap screen before the flatness test.
inline constexpr double kPlanarPatchNormalCosine = 0.999999;

// A display mesh takes a straight direction of a face for one whose rows add
// nothing to the shading only where every node's normal along a ruling is
// the ruling's first one within this much of 1 - cos: a turn of about 4e-5
// degrees, far inside the angle limit's 12 and far above the rounding of
// normals formed from derivatives (1e-15).
inline constexpr double kRulingNormalSpread = 1e-12;

// The points of a patch tested against its centre's plane: a grid of this
// many intervals each way over its box.
inline constexpr int kPlanarPatchIntervals = 8;

// A transform is the identity when each entry is within this of the
// identity's (dimensionless entries of a transform of unit scale).
inline constexpr double kIdentityTolerance = 1e-12;

// A side's end is collapsed (a pole) when its points at the surface's heights
// 0, 1 and 2 lie within this share of those heights' distance across the
// side's middle: the same point up to rounding.
inline constexpr double kCollapsedEndShare = 1e-9;
// The orientation vote's margin over the bound B of what the loop's normals
// can move: B grown by this share, plus this share of the triangles' areas,
// plus this share of the corners' reach times the edges, each far beyond the
// rounding of the sums it covers (a few ulps per term).
inline constexpr double kVoteMovedSlack = 1e-6;
inline constexpr double kVoteAreaRounding = 3e-9;
inline constexpr double kVoteReachRounding = 1e-13;
// A loop side is sampled only when longer than this share of 1 plus its
// start's coordinate sum: shorter, its middle is its ends up to rounding.
inline constexpr double kShortSideShare = 1e-12;
// An imported body's display chord lies between these shares of its box
// diagonal: finer would take millions of triangles, coarser loses its shape.
inline constexpr double kFinestChordShare = 1e-4;
inline constexpr double kCoarsestChordShare = 0.005;
// The tolerance a set of shells' size gives: this share of their box's
// diagonal, the finest display chord.
inline constexpr double kSizeToleranceShare = 1e-4;
// A facet whose cross-product normal has a squared length below this (a
// doubled area of 1e-12 model units²) has no normal of its own.
inline constexpr double kShortFacetNormal2 = 1e-24;
}  // namespace vantorel::kernel::meshing
