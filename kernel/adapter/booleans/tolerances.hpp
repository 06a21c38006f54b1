#pragma once
// The tolerances of the booleans floor, each with what it is relative to
// (those every floor shares are in bodies/tolerances.hpp).
#include <cstddef>

namespace vantorel::kernel::adapter {

// The operands' size the rescues scale with is at least this (model
// units): a point-like operand's tolerances, shares of its size, would
// otherwise fall to rounding.
inline constexpr double kOperandSizeFloor = 0.001;

// The tolerance, in model units, of the one coarse boolean attempt on the
// real operands once the tolerance ladder has failed.
inline constexpr double kFallbackTolerance = 0.05;
// The coarse attempt is not made on an operand whose box diagonal is below
// this (model units): meshed at a chord half its size across, the operand is
// missed, and a ball 0.004 across less a half space came back whole.
inline constexpr double kFallbackSmallestDiagonal = 2.0 * kFallbackTolerance;

// A union's box may fall short of an operand's box by this share of the
// operand's diagonal on any side (the boxes are taken from sampled edges,
// which a cut edge samples elsewhere); a piece of an operand dropped beyond
// it is a failed rung.
inline constexpr double kUnionBoxReach = 1e-3;

// A boolean's body is taken only where every loop vertex of its plane
// faces lies within this distance (model units) of the face's plane
// (loop_gaps.hpp), or within kPlaneLoopRounding of the operands' diagonal
// on larger bodies. The crossings the pipeline makes lie on both faces to
// rounding; one merged across a gap narrower than the tolerance lies that
// far off: a cylinder's cap 1e-5 under a box's top, taken into the top as a
// hole its own cap closes, leaves a body 5e-9 of its volume short. The
// micrometre a loft's circle vertex may lie beside a block's face (1e-6 to
// 2e-6, the body measured right by its surfaces) is kept.
inline constexpr double kPlaneLoopReach = 5e-6;
inline constexpr double kPlaneLoopRounding = 1e-9;

// Vertex points of an edge within this distance, in model units, are one.
inline constexpr double kDistinctPoint = 1e-12;
// An edge is cut at a vertex only when its curve passes within this of the
// vertex in every coordinate (model units) and the cut lies more than this
// inside the curve's parameter range.
inline constexpr double kCutSlack = 1e-6;

// Rounding allowed below zero on the triple product that says a foot point
// lies inside a triangle's edge.
inline constexpr double kOrientationSlack = 1e-12;

// Coaxial cylinders of one radius (coaxial_cylinders.hpp). The plain
// cylinder's radius is moved by this share of itself: far beyond every
// tolerance the pipeline meets (at most 3e-4 of the operands' diagonal on
// the ladder), yet thin enough that a body seldom ends inside the gap.
inline constexpr double kCoaxialOffset = 0.125;
// One surface within this share of the operands' diagonal: the pre-
// decision's own mesh-free match.
inline constexpr double kCoaxialSurfaceMatch = 1e-7;
// A mesh vertex lies inside the gap when it is more than this share of the
// diagonal away from both of its walls (mesh vertices lie on their surfaces
// to rounding).
inline constexpr double kCoaxialInside = 1e-6;
// A plain cylinder measures π r² h within this share (the measuring is
// exact on planes and cylinders to far better).
inline constexpr double kCoaxialVolumeShare = 1e-3;
// A plain cylinder has its two caps and its wall in a few pieces (four
// quarters as built, halves or one face as read from files); a body of more
// faces is not looked at as one.
inline constexpr std::size_t kPlainCylinderFaces = 34;
// A cap circle's vertex touches another edge rather than crossing it when
// the sine between their tangents there is below this: circles that touch
// agree to rounding, any crossing a model draws is far steeper.
inline constexpr double kTangentTouchSine = 1e-6;

// Two planes (of faces, or of seam circles on a ball) run parallel when the
// magnitude of their unit normals' dot product exceeds this, within about
// 4.5e-5 rad: far coarser than the rounding of normals taken from exact
// planes, far finer than any angle a model draws between faces.
inline constexpr double kParallelPlaneCosine = 0.999999999;

// Two planes meeting on a ball give a corner only when the squared sine
// between their unit normals exceeds this (1e-3 rad): nearer parallel, the
// line of crossing, found by dividing by that squared sine, magnifies the
// rounding of the planes' offsets a millionfold and more.
inline constexpr double kCornerPlanesSine2 = 1e-6;

// A plane cuts a ball into two caps only when its distance from the centre
// is below this share of the radius: the circle of the cut then has a
// radius of at least 1.4e-3 r, enough to build its arcs on.
inline constexpr double kInsideBallShare = 0.999999;
// The seam tolerance of a ball operand, as a share of its radius (at least
// one): a tenth of kRelativeLength, as its seams are built on the exact
// sphere.
inline constexpr double kSphereSeamShare = 1e-7;

// Tangent contacts (tangent_contacts.hpp) are candidates when the exact
// distances they test agree within this share of the operands' size: the
// surface match kCoaxialSurfaceMatch, each then confirmed on face meshes.
inline constexpr double kTangentContactShare = 1e-7;

// The glue matches boundaries within this share of the larger box
// diagonal (at least one): ten times the plane distance (kRelativeLength),
// as boundary points come from edge curves, not exact planes.
inline constexpr double kGlueBoundaryMatch = 1e-5;

}  // namespace vantorel::kernel::adapter
