#pragma once
// Tolerances of the fillet engine. Lengths are model units; parameters are
// in the curve's or surface's own range unless a line says otherwise.
#include <cstddef>
#include <limits>

namespace vantorel::kernel::fillet {

// Parameters of curve searches and cuts.

// A nearest-parameter Newton search has converged once a step moves the
// parameter by at most this (also each unknown of the curve-pair search).
inline constexpr double kStepTolerance = 1e-6;
// Two curves meet where a found pair of points lies closer than this.
inline constexpr double kMeetingDistance = 1e-4;
// An intersection curve evaluated this close to 0 or 1 of its [0, 1] range
// gives its leader's end point exactly.
inline constexpr double kEndSnap = 1e-6;
// A curve is cut only this far inside its parameter range (a cut nearer an
// end is refused or left out).
inline constexpr double kInsideMargin = 1e-6;
// The last parameter of a [0, 1] range that lies kInsideMargin inside it.
inline constexpr double kInsideUnitEnd = 0.999999;

// Surfaces meeting along a curve.

// |N0 × N1| of the unit normals below this: the two surfaces of a fillet
// intersection curve are tangent there. 10·1e-6 as computed in double
// precision, one unit in the last place below 1e-5.
inline constexpr double kTangentBound = 1e-6 * 10.0;
// |N0 × N1| of the unit normals below this: the two surfaces of a model
// intersection curve are tangent there, and its tangent estimate keeps the
// plain difference quotient.
inline constexpr double kCrossingTangentSine = 1e-6;

// The rolling ball.

// A contact point is placed when each coordinate lies within this of its
// target.
inline constexpr double kContactTolerance = 1e-6;
// The sum of the two unit normals at an end gap with a squared length below
// this (the normals opposite) points nowhere.
inline constexpr double kZeroBisector2 = 1e-12;
// An iso-curve crossing is found when the gap falls below the first, or below
// the second after the last secant step.
inline constexpr double kSecantConverged = 1e-9;
inline constexpr double kSecantAccepted = 1e-6;
// A secant step is not taken when the change of the function value is below
// the smallest normal double.
inline constexpr double kSmallestNormal = std::numeric_limits<double>::min();

// Sections along a spine.

// A spine runs at uneven pace when, over kPaceChords or more even parameter
// steps (kPaceChordsPerSection a section), its longest chord is more than
// this many times its shortest; its sections then go at even lengths. A
// rational arc paces within 1.17 (a quarter) to 1.33 (a third of a turn),
// so lines and arcs keep their even parameters; a fitted mouth of a sloped
// bore crowds its end spans down to 1/80 of the others' pace.
inline constexpr double kUnevenPace = 2.0;
inline constexpr std::size_t kPaceChords = 32;
inline constexpr std::size_t kPaceChordsPerSection = 4;
// A spine's step counts the angle it turns through beside it at this many
// ball radii a radian, so that sections crowd where the ball's path bends.
inline constexpr double kTurnWeight = 16.0;
// A fixed end section lies across a gap from its neighbour when the step
// between their centres is more than this many times the run's widest other
// step. The steps of one run differ by the spine's pace and the ball's speed
// along it, within kUnevenPace once the sections go at even lengths; where
// the section planes fold back, the last step of 24 is 6.6 times the widest
// other (the mouth of a bore r 5 through a plate sloped 60°, rounded 1:
// 29° of the bore's turn against 4.4°), and the gap stays as the steps
// shrink.
inline constexpr double kSectionGapSteps = 3.0;
// Beside such a gap a section is off its run's way when its steps from the
// section before and to the next are together more than this many times the
// step between those two (a turn of 97° between them). The sections of a
// run lie along the ball's path, turning by a few degrees a step; a ball
// thrown onto another stretch of the path doubles the way (the mouth of a
// bore r 2 through a plate sloped 60°, rounded 1.8).
inline constexpr double kSectionDetour = 1.5;
// A span between two sections is halved, with a ball rolled between them,
// when the path of ball centres turns through more than kSectionTurn beside
// it (in radians, 3°) and more than kTurnAboveMedian times the run's median
// turn, for at most kTurnHalvings passes and kTurnSectionsPerSection more
// sections per section sampled.
inline constexpr double kSectionTurn = 3.0 * 3.14159265358979323846 / 180.0;
inline constexpr double kTurnAboveMedian = 2.0;
inline constexpr std::size_t kTurnHalvings = 4;
inline constexpr std::size_t kTurnSectionsPerSection = 3;

// Fillet surfaces.

// A knot vector whose range is at most this cannot be mapped onto [0, 1].
inline constexpr double kZeroRange = 1e-6;
// Two control points of a surface assembled from pieces coincide when each
// homogeneous coordinate agrees within this.
inline constexpr double kJoinTolerance = 1e-6;
// Three points of a section arc are collinear when |a × b| is at most this
// share of |a|·|b|: relative to the chord lengths, so that the guard does not
// depend on the fillet's scale.
inline constexpr double kCollinearSine = 1e-12;
// A circular surface fits its faces where each sampled boundary point lies
// within this share of the reference radius (the larger radius at the
// middle and at the start) of its foot on the face,
inline constexpr double kFitDistanceShare = 1e-5;
// and the normals there agree within this angle (0.01° in radians).
inline constexpr double kAngleUnit = 0.00017453292519943296;
// The reference radius of a surface fit is at least this.
inline constexpr double kMinReferenceRadius = 1e-9;
// Sections whose ball centres step by lengths equal within this share lie
// at even parameters along the round.
inline constexpr double kEvenStepShare = 1e-9;
// A plane crossing of a fillet curve is found where the signed distance is at
// most this share of |o| + 1 (o the plane's point, as a vector).
inline constexpr double kPlaneCrossingShare = 1e-12;
// Where the secant search for a seam section's plane along an edge fails,
// the plane's crossing is bracketed among this many even steps and narrowed
// by this many halvings.
inline constexpr std::size_t kCrossingSamples = 96;
inline constexpr int kCrossingHalvings = 60;

// Chains.

// A chain (or run of edges) at most this long in total shares its parameter
// range equally among its edges instead of by length.
inline constexpr double kZeroChainLength = 1e-6;
// A closed chain's radius law must agree at 0 and 1 within this.
inline constexpr double kClosedLawMismatch = 1e-12;
// Edges meet smoothly at a vertex when the cosine between the arriving and
// leaving unit tangents is above this; chains that fail with it are built
// again with the looser one where a junction lies between the two.
inline constexpr double kStrictTangency = 0.999999;
inline constexpr double kLooseTangency = 0.99995;
// A seam's end gap counts as closed below this share of max(ρ, 1) (ρ the
// ball radius).
inline constexpr double kSeamGapShare = 1e-11;
// A seam root is kept this share of the seam's parameter range outside it.
inline constexpr double kSeamRangeShare = 1e-9;
// The ball that touches the shared face on the seam lies within this many
// radii of the ball at the junction vertex. Both touch the side surface
// near the vertex, but the vertex's section is square to the edge while the
// seam ball's contacts straddle the seam: where the shared face slopes
// across the seam they part by up to about ρ·tan of the slope (0.66 ρ for a
// plane sloped 30° meeting a vertical cylinder, 1.0 ρ at 45°, 2.4 ρ at
// 67.5°, 3.7 ρ at 75°), so the reach is this many radii times the larger of
// 1 and that tangent. A root farther off lies on another stretch of the
// seam. A fixed reach of 2 ρ cut off every seam section above about 63°,
// and each round there ran to the vertex and was bent onto the seam there,
// up to 1.9 ρ off the ball.
inline constexpr double kSeamBallReach = 2.0;
// The steepest slope of the shared face across a seam (as a tangent, that
// of 70°) at which a seam section is laid: at 75° the sections found leave
// the round up to 0.16 ρ off the ball (a bore of r 5 rounded 3 through a
// sloped plate), so the chain is refused there instead. The slope is read
// from the ball's contact normal and the fitted seam, within about 2e-6 of
// the face's own: it is compared with this tangent widened by
// kSeamSlopeShare, so that a plate sloped exactly 70° is not refused by
// rounding (most of its mouths were, a bore of r 10 rounded 1 was not).
inline constexpr double kSteepestSeamSlope = 2.7474774194546216;
inline constexpr double kSeamSlopeShare = 1e-5;
// A round's surface is looked at for a fold on this many rows along it for
// each of its columns of control points (and the ends), each row at this
// many columns across (inside its contact lines).
inline constexpr std::size_t kFoldRowsPerColumn = 1;
inline constexpr std::size_t kFoldColumns = 8;
// A chain's profiles end on the seam where the side face changes to within
// this share of max(ρ, 1); a corner farther off the seam had no seam section.
inline constexpr double kSeamSnapShare = 1e-6;
// A squared length below this share of ρ² (of ρ⁴ for the cross product of two
// vectors about ρ long) counts as zero at a seam.
inline constexpr double kSeamVanishingShare2 = 1e-24;

// Edges.

// An edge stands where a recorded curve ran when each of its end vertices
// lies within this squared distance of one of the curve's samples.
inline constexpr double kRelocateDistance2 = 1e-12;
// Three curve samples are straight when |d0 × d1| is at most this share of
// |d0|·|d1|.
inline constexpr double kStraightSine = 1e-14;

// Where a round meets a face across it (its ends).

// The model's edge there keeps within this of both faces: a tenth of a
// micrometre, a hundredth of the export's uncertainty, so that no reader
// needs to rebuild it.
inline constexpr double kMeetingOnFaces = 1e-7;
// A fitted edge aims at a tenth of that between the points it runs through.
inline constexpr double kMeetingFitAim = 0.1 * kMeetingOnFaces;
// The edge is the arc of a circle when every point of the crossing found
// lies within this share of max(radius, 1) of the circle through three of
// them: a round along a straight edge repeats its section's exact arc to
// rounding (within 1e-13 of it on a block), while a plane at a slant cuts
// it in an ellipse that leaves any circle by a thousandth of the radius at
// a slant of a few degrees.
inline constexpr double kMeetingArcShare = 1e-9;
// Spans of the crossing sampled for a segment or an arc (each checked at
// its samples and midway between them), and the first and the most of a
// fitted edge (the most bounds an edge at 1027 control points).
inline constexpr std::size_t kMeetingArcSpans = 16;
inline constexpr std::size_t kMeetingFirstSpans = 16;
inline constexpr std::size_t kMeetingMostSpans = 1024;
// Newton steps that settle a point of the crossing from the point before it
// (a sixteenth of a quarter turn away on a block's round) or from a
// search's answer (within about 1e-6 in the parameters): each squares the
// error left.
inline constexpr std::size_t kMeetingPolishSteps = 8;
// A settled point's two surface points lie this close together (a
// hundredth of the fit's aim), else the steps did not settle.
inline constexpr double kMeetingSettled = 0.01 * kMeetingFitAim;
// The steps stop once both surfaces' points and the plane agree within this
// (rounding of coordinates some 60 mm from the origin).
inline constexpr double kMeetingConverged = 1e-3 * kMeetingSettled;

}  // namespace vantorel::kernel::fillet
