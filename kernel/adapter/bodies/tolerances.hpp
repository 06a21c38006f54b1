#pragma once
// The tolerances every floor of the kernel object shares, each with what it
// is relative to. A floor's own tolerances sit in its own tolerances.hpp.

namespace vantorel::kernel::adapter {

// Two lengths or points agree within this share of a reference length: the
// model size (a box diagonal, often at least 1), an edge's chord, a radius,
// a point's distance from the origin or the longer surface derivative, as
// each use says.
inline constexpr double kRelativeLength = 1e-6;

// A radius, thickness, extent, distance or size not above this, in model
// units, counts as none.
inline constexpr double kSmallestLength = 1e-6;

// A (doubled) vector area whose components are all within this, in model
// units squared, has no normal.
inline constexpr double kSmallestArea = 1e-6;

// The sine between unit directions (|a × b|), or the cosine of a direction
// against a plane's normal (d · n), below which they count as parallel (the
// direction lying in the plane).
inline constexpr double kParallelSine = 1e-6;

// An angle (radians) at most this counts as none.
inline constexpr double kSmallestAngle = 1e-6;

// Parameters within this share of their range (or, on a range normalised
// to [0, 1], this far apart) count as one; a range not above it is empty.
inline constexpr double kParameterTolerance = 1e-6;

// Finer bounds, for checks that should let through little more than
// rounding.

// Two lengths or points agree within this share of a reference length (a
// model size, a span, a radius, a coordinate's magnitude, or the square or
// product of lengths where a cross or dot product is compared), as each use
// says.
inline constexpr double kFineRelative = 1e-9;

// A length or distance at most this, in model units, counts as none; also
// the floor of a search or match distance.
inline constexpr double kFineLength = 1e-9;

// The sine between unit directions, a cosine against a normal, the length
// of a sum or difference of unit directions, or a unit column's departure
// from unit length and from square, below which it counts as zero.
inline constexpr double kFineParallelSine = 1e-9;

// Two angles (radians) this close are equal; a sweep at most this is none.
inline constexpr double kFineAngle = 1e-9;

// Taken off a ratio before it is rounded up to a whole count of pieces, so
// that an exact multiple of the piece stays that many pieces.
inline constexpr double kStepCountSlack = 1e-9;

// Values within this share of their magnitude (or of the product of the
// magnitudes compared) differ by rounding only.
inline constexpr double kRoundingShare = 1e-12;

// A vector shorter than this (model units, or unit directions summed) has
// no direction: it guards a division by its length.
inline constexpr double kVanishingLength = 1e-12;

// A determinant (of a transform, or the triple product of unit normals)
// below this in magnitude is singular.
inline constexpr double kSingularDeterminant = 1e-12;

// The smallest area, in model units squared, of each of the three quads a
// display triangle is split into.
inline constexpr double kSplitMinArea = 1e-12;

// The chord of the mesh that screens whether a face's extreme lies on its
// trimmed part, as a share of the body's diagonal: a point farther than
// twice it from the mesh does not; one nearer than eight times it to the
// face's edges is judged against the nearest edge itself. The floor is the
// smallest chord the meshing accepts.
inline constexpr double kEnclosingMeshShare = 1e-3;
inline constexpr double kEnclosingMeshFloor = 1e-6;
// A face's extreme within this share of the diagonal beyond the box of the
// body's edges adds nothing (nor is the face meshed for it): the closed
// forms and the edges' refined extremes agree far closer where an edge
// reaches the face's extreme (a cylinder's rim), and the box shown moves by
// no more.
inline constexpr double kEnclosingSlackShare = 1e-9;

// A pivot of a B-spline fit's matrix (sums of products of basis values, each
// in [0, 1]) below this is rounding left of a dependent row, not a value: its
// entries are of order 1, where a few dozen roundings reach 1e-14.
inline constexpr double kBasisPivotFloor = 1e-14;

// A magnitude (a length, a weight, a determinant, a sum of squares) not
// above this is zero for a division by it: the smallest normal double is
// about 2.2e-308, so quotients of model-sized values by anything above it
// stay finite.
inline constexpr double kDivisionFloor = 1e-300;

// The sine between a surface's two parameter directions below which its
// curvature is not taken: the first form's determinant is then under 1e-14
// of |su|² |sv|², where the rounding of e g − f² is of its own size.
inline constexpr double kDegenerateFrameSine = 1e-7;

// The squared length of (b − a) × (c − a) below which three points span no
// circle: a doubled area of 1e-12 model units squared, below which the
// circumcentre's division by it amplifies rounding beyond use.
inline constexpr double kCollinearCross2 = 1e-24;

// The distance, as a share of the model size, within which sampled points
// must lie on an analytic surface to be fitted as it: a tenth of
// kRelativeLength, the share the face's boundary must then keep to the
// fitted shape, so the fit is not what refuses a true analytic face.
inline constexpr double kAnalyticFitShare = 1e-7;

// A parameter within this share of its range from an end (or another
// parameter) lies there: the searches that produce it converge to rounding,
// far closer, while a point truly inside keeps well clear.
inline constexpr double kFineParameterShare = 1e-9;

// A face normal whose squared sine against an axis is at most this (within
// about 1e-5 rad) stands at that axis's extreme: a climb that ends on a true
// extreme stops within rounding of it, far closer.
inline constexpr double kExtremeNormalSine2 = 1e-10;

// A mesh normal whose sine against an edge's tangent is below this gives no
// direction across the edge: the normal should stand across the tangent
// (sine near 1), and one within a milliradian of it is a collapsed corner's.
inline constexpr double kAcrossSineFloor = 1e-3;

// The floor, in model units, of the distance within which two points of a
// body's boundary touch: ten times kSmallestLength, so that on bodies under
// 10 units across the contact test stays well clear of no length at all.
inline constexpr double kSmallestContactTolerance = 1e-5;

// A ray crossing a mesh triangle whose determinant e1 · (d × e2) is below
// this in magnitude runs in the triangle's plane: mesh triangles of the
// smallest chord (1e-6) give products of 1e-12 and more on a unit ray.
inline constexpr double kRayParallelDeterminant = 1e-14;

// A point at fraction f along a segment lies strictly inside it when
// kInsideSegmentLow < f < kInsideSegmentHigh: 1e-9 of its length from
// either end, far above the rounding of f, so a touch at an end is no
// crossing.
inline constexpr double kInsideSegmentLow = 1e-9;
inline constexpr double kInsideSegmentHigh = 0.999999999;

// Points at which the boundary check measures how one loop of a face runs
// beside another where their chords meet: enough to see a circle cross a
// round outline 1e-3 of its chord beside it.
inline constexpr int kLoopTouchSamples = 64;

}  // namespace vantorel::kernel::adapter
