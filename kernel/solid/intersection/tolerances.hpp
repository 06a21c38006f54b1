#pragma once
// The boolean's tolerances: the kernel's fixed ones, the relative bounds of
// its geometric tests, and the roles one attempt's tolerance plays.
#include <cstddef>

namespace vantorel::kernel::solid {

// ---- fixed tolerances in model units

// The kernel's base tolerance and the two multiples the boolean compares
// with, as computed in double precision (one ulp below 1e-5 and 1e-4).
inline constexpr double kTolerance = 1.0e-6;
inline constexpr double kTenTolerances = 10.0 * kTolerance;
inline constexpr double kHundredTolerances = 100.0 * kTolerance;

// ---- relative bounds of geometric tests

// Two unit face normals count as parallel below this length of their cross
// product (the sine of their angle).
inline constexpr double kParallelNormals = 1e-7;
// Two segments count as parallel when |cross| is below this share of the
// product of their lengths (a sine far below any angle a model means).
inline constexpr double kParallelSegments = 1e-14;
// A crossing lies strictly inside a segment when its fraction along it is
// farther than this from either end (a fraction of the segment's length).
inline constexpr double kSegmentEndMargin = 1e-6;
// Share of the box diagonal of both operands' vertices below which two
// coplanar boundaries count as coincident.
inline constexpr double kCoincidentShareOfSize = 1e-7;
// Two sides of a strip count as parallel when |cross| is below this share of
// the product of their lengths: the sides of a hole divided at tol meet at a
// few thousandths at least.
inline constexpr double kParallelSides = 1e-6;
// A turn between two half-edges at or below this angle (radians) counts as
// no turn and is taken the full way round.
inline constexpr double kLeastTurn = 1e-12;
// The Newton search for the crossing of two plane curves has converged when
// the gap between their points is below this share of 1 plus the point's
// distance from the origin.
inline constexpr double kConverged = 1e-13;
// A model curve's crossing with a surface, once found within kTolerance of
// both, is carried onto both by at most this many Newton steps along the
// curve, stopping once a step is below this share of 1 plus the parameter:
// the vertex placed there is where every edge at it ends, and a crossing
// left 7.6e-7 along the curve (a loft's top circle through a block's side)
// left a loop gap of 2e-7 and a 0.035 mm³ tip measured 1.1e-6 apart on two
// meshes. Each step squares the gap: four take 1e-6 to rounding, six spare.
inline constexpr std::size_t kCrossingSettleSteps = 6;
inline constexpr double kCrossingSettled = 1e-15;
// Two plane curves that cross with a sine below this touch tangentially.
inline constexpr double kTangentSine = 1e-6;
// The crossing Newton step stops when its determinant is below this share of
// the product of the two tangents' lengths.
inline constexpr double kNewtonDeterminant = 1e-8;
// Relative to the ray origin's distance from a run of mesh polygons plus the
// run's size: the crossing test's rounding places a hit at most about 1e-9
// of that distance off its triangle (its determinant is kept above 1e-6 of
// the edge and direction lengths); a thousand times more is skipped never.
inline constexpr double kRayRunMargin = 1e-6;
// Rulings and plane normals count as along or across each other when the
// sine of the angle they are off by is below this: far below any tilt a
// model means, far above the rounding of a cylinder moved into place.
inline constexpr double kSquareSine = 1e-9;
// Two face boxes are apart when their gap exceeds this share of the sum of
// their sizes plus kTolerance.
inline constexpr double kBoxSlackShare = 1e-6;
// Two planes have no common line when the cross product of their unit
// normals is no longer than this.
inline constexpr double kParallelPlanes = 1e-6;
// A mesh vertex lies on the common line of two planes within this share of
// the meshes' reach from the line's point, and never within less than
// kOnLineFloor (model units).
inline constexpr double kOnLineShare = 1e-10;
inline constexpr double kOnLineFloor = 1e-8;
// The reach of a boundary segment allows for rounding by this share of the
// largest coordinate it is measured at.
inline constexpr double kReachRounding = 1e-9;
// An edge runs along an intersection polyline when its middle lies within
// this many loops-store tolerances of it: the polyline keeps within one of
// the edge's meshed form, which keeps within half of one (its chord) of the
// edge; the same reach lets a split piece end at a boundary vertex.
inline constexpr double kAlongEdgeReach = 4.0;
// A side product N1 · (N2 × d) within this share of its scale
// (|N2 × d| · |N1|) decides no side.
inline constexpr double kSideScale = 1.0e-9;
// How a face leaves an edge it shares with a crossing, seen from the
// receiving surface: a slope (the sine of the angle between the face's
// inward direction and the surface) of at least kAcrossSlope is told by the
// slope alone; one of at most kTangentSlope is tangent and told by where its
// curvature takes it a short way in; one between parts from the surface by
// less than the loops' tolerance over the reach and decides no side.
inline constexpr double kAcrossSlope = 1e-3;
inline constexpr double kTangentSlope = kSideScale * 1e3;
// The (u, v) box of an outer loop is widened by kOuterBoxMargin (parameter
// units) plus kOuterBoxRounding of its largest coordinate.
inline constexpr double kOuterBoxMargin = 1e-5;
inline constexpr double kOuterBoxRounding = 1e-9;
// A bridge between two (u, v) points does not cross a polygon side that ends
// within this (parameter units) of either point.
inline constexpr double kBridgeEndReach = 1e-9;
// A bridge crosses a polygon side when the fractions along both lie within
// this beyond [0, 1].
inline constexpr double kBridgeCrossSlack = 1e-9;
// The control nets of a face's edges lie in a box when within this share of
// the box's largest side.
inline constexpr double kNetBoxSlack = 1e-9;
// A spline patch's foot point may lie outside its parameter rectangle by
// this share of the rectangle's width: a millionth of a side passes the
// rounding of a search ending on the edge itself.
inline constexpr double kOutsideSlack = 1e-6;

// Meshes proven apart about a sphere's centre (see mesh_separation.hpp):
// 1e-9 of the coordinates' size, far above the rounding of a distance (a
// few ulps) and far below any gap a tessellation tolerance leaves.
inline constexpr double kApartRelative = 1e-9;
// A millionth of a triangle: the crossing test's own slack is 1e-12 of it.
inline constexpr double kApartTriangleRatio = 1e-6;
// The quick extent's allowances. Its squared distances are each within a
// few ulps of the true ones, the exact test's distances too: 1e-14 relative
// covers both. The nearest-point search takes its point from barycentric
// weights whose rounding grows as 1 / sin² of the triangle's angle at its
// first corner: with sin² above 1e-6 they are off by some 1e-10, the point
// by some 1e-10 of the diameter (the allowance takes 1e-8), and the
// distances by a few ulps of the coordinates (the allowance takes 1e-12 of
// their size).
inline constexpr double kQuickThinSine2 = 1e-6;
inline constexpr double kQuickRounding = 1e-14;
inline constexpr double kQuickDiameterAllowance = 1e-8;
inline constexpr double kQuickMagnitudeAllowance = 1e-12;

// A length or determinant at or below this is none, and divisors are raised
// to it: dividing unit-scale values by anything larger stays far from overflow
// (the double's range ends near 1e308).
inline constexpr double kDivisionFloor = 1e-300;
// The grown box of a group of ray runs holds each run's grown box after its
// margin is scaled up by this share: far beyond the rounding of the two sums
// the margins are made of.
inline constexpr double kGroupBoxRounding = 1e-9;
// A bisection along a crossing line stops once its bracket is within this
// share of the bracket's larger end: a few ulps, where halving gains nothing.
inline constexpr double kBisectionShare = 1e-15;
// A piece's end is a moved node when within this share of the tolerance of it:
// the same point, carried over bit for bit or nearly.
inline constexpr double kSameNodeShare = 1e-9;
// Two paired control points of a ruled net weigh the same when their weights
// agree within this share of the first's: a few thousand ulps, the rounding
// of a transformed net.
inline constexpr double kSameWeightShare = 1e-12;
// A revolution's axis is of unit length when its length is within this of 1:
// the rounding of a normalised vector, a few ulps, with room to spare.
inline constexpr double kUnitAxisSlack = 1e-12;
// A line runs along a revolution's axis for reading its parameter off the axis
// when the cosine of its angle to the axis exceeds this: within a thousandth
// of square, the parameter would carry the points' rounding a thousandfold.
inline constexpr double kAlongAxisCosine = 1e-3;
// ---- one attempt's tolerance and its roles

// Multiples of the attempt's tolerance: the coarsest decision chord of a
// pair kept apart, and the clearance (in chords) such a pair keeps (see
// decision_chord in operand_mesh.hpp).
inline constexpr double kApartChordFactor = 100.0;
inline constexpr double kApartMarginChords = 8.0;
// Share of the attempt's tolerance below which two coplanar boundaries
// count as coincident (see coincident_length in face_pairs.hpp).
inline constexpr double kCoincidentShareOfTol = 0.01;

// The boolean's one tolerance (model units) and every multiple of it the
// stages compare with, derived once where an attempt starts. A stage may
// also be called with the tolerance alone; it then derives the same roles.
struct BooleanTolerances {
  constexpr BooleanTolerances(double tolerance)  // NOLINT(google-explicit-constructor)
      : base(tolerance),
        loops_store(2.0 * tolerance),
        coarse_chord(kApartChordFactor * tolerance),
        pair_margin(kApartMarginChords * tolerance),
        merge_radius(10.0 * tolerance),
        probe_offset(4.0 * tolerance),
        probe_width(2.0 * tolerance),
        coincident(kCoincidentShareOfTol * tolerance),
        area(tolerance * tolerance),
        sew_reach(10.0 * tolerance) {}

  // The attempt's tolerance: chord of the meshes and divisions, vertex
  // merging in the sew, the nearness of points to loops.
  double base;
  // The loops store's tolerance, for cutting and classifying a pair's curves
  // against the face boundaries and inserting them into the loops: twice the
  // tolerance, whether or not an imprint has cut the faces.
  double loops_store;
  // The coarsest decision chord of a pair whose meshes keep apart.
  double coarse_chord;
  // The clearance below which a pair is meshed at the base chord.
  double pair_margin;
  // A refined point farther than this from its estimate is not taken, and a
  // polyline within it of a boundary edge repeats that edge.
  double merge_radius;
  // The least offset of a probe point from the loop side it samples.
  double probe_offset;
  // The least width of a span between two loop sides that holds a probe.
  double probe_width;
  // The upper bound of the coincident length from the tolerance's side.
  double coincident;
  // A loop or region of less area (squared model units) counts as empty.
  double area;
  // Two edges of one answer are one edge when their samples lie within this
  // of each other both ways.
  double sew_reach;
};

}  // namespace vantorel::kernel::solid
