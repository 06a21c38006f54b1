#pragma once
// The lengths and limits of the hidden-line projection. Lengths scale with
// the scene's `size` (its bounding-box diagonal) unless said otherwise.
#include <cstddef>
#include <cstdint>

namespace vantorel::core::drawing::projection {

// Barycentric weights down to this still count as inside a triangle, so
// points on shared triangle edges and vertices are covered.
inline constexpr double kWeightSlack = 1e-9;
// Of the largest corner depth: how far below its nearest corner a triangle
// is taken to reach, beyond its weights' slack, when the hidden test's walk
// leaves out what lies behind a point.
inline constexpr double kNearestDepthMargin = 1e-12;

// A direction closer than this in cosine to the line of sight is along it:
// circles that face the viewer, axes seen end-on, rim holes.
inline constexpr double kAlongSight = 0.999999999;
// An axis whose cosine to the line of sight is below this is seen side-on.
inline constexpr double kAcrossSight = 1e-9;
// A cylinder whose axis is this close to the line of sight shows no outline
// (its circular edges draw it).
inline constexpr double kCylinderEndOn = 0.999999;
// A radial direction this close to perpendicular to the line of sight lies
// on a surface of revolution's outline.
inline constexpr double kOnOutline = 1e-6;

// Straight edges: one sample every size/400, between 8 and 400 segments.
inline constexpr double kSamplesPerSize = 400.0;
inline constexpr unsigned kMinSegments = 8;
inline constexpr unsigned kMaxSegments = 400;

// Circle fit: a point off the fitted circle by more than this share of the
// radius rejects it; a chord and a length both below kShortArc·r is too
// short and flat to call an arc.
inline constexpr double kFitDeviation = 0.002;
inline constexpr double kShortArc = 0.09;
inline constexpr double kCollinearShare = 1e-12;

// Where a view's hidden test is asked: boxes of up to four consecutive
// probe segments, grown by this share of the largest coordinate magnitude
// (far above the rounding of a point interpolated between two probes and
// moved into the view), listed on a grid of square cells, about four a box
// over their extent (at most 8192 along a side, and coarser where the boxes
// would be listed more than 64 times a box); an occluder box over more than
// 4096 cells is kept without looking.
inline constexpr std::size_t kAskedSegmentsPerBox = 4;
inline constexpr double kAskedMarginPerMagnitude = 1e-9;
inline constexpr double kAskedCellsPerSide = 8192.0;
inline constexpr double kAskedCellsPerBox = 4.0;
inline constexpr double kAskedListedPerBox = 64.0;
inline constexpr std::size_t kAskedCellsLooked = 4096;
// The asked boxes are grown, sized and dealt to the grid's bands on the
// pool in runs of this many; the cells are counted and listed in at most
// kAskedCellBands bands of rows.
inline constexpr std::size_t kAskedBoxesPerRun = 16384;
inline constexpr std::size_t kAskedCellBands = 64;

// A view's scene triangles are sorted into occluders on the pool in runs of
// this many (about a millisecond's work each).
inline constexpr std::size_t kOccluderTrianglesPerRun = 16384;
// The scene's inside test tries the points against runs of this many
// triangles on the pool.
inline constexpr std::size_t kInsideTrianglesPerRun = 16384;
// The hidden test's hierarchy builds the two halves of a subtree over at
// least this many occluders on the pool.
inline constexpr std::size_t kOccluderBvhForkFrom = 32768;
// The positions of the hierarchy's order written by one job.
inline constexpr std::size_t kOccluderOrderPerRun = 65536;
// A subtree over at least this many occluders is bounded and split on the
// pool, in runs of kOccluderSplitPerRun.
inline constexpr std::size_t kOccluderSplitOnPoolFrom = 131072;
inline constexpr std::size_t kOccluderSplitPerRun = 32768;
// A view's drawn runs are made into curves on the pool, this many a job.
inline constexpr std::size_t kDrawnCurvesPerJob = 256;

// Rounding of the inside test's ray weights u and v, relative to
// |s|·|q|/|det| and |s|·|e1|/|det| (s from a corner to the point): a wide
// margin over the few units in the last place its products and sums lose,
// by which points tested together are sought around a triangle's box.
inline constexpr double kRayRounding = 1e-12;

// Bisection steps that locate a change of visibility on one segment.
inline constexpr int kBisectionSteps = 12;
// Pieces shorter than this share of size are absorbed by a neighbour.
inline constexpr double kShortPiece = 0.002;

// A change of visibility is found on the mesh, whose outline lies within one
// meshing tolerance of the true one: across the outline that hides the edge
// it lies within that of the drawn line, along an edge crossing it at 15° or
// more within four tolerances, where the change is put on the line. Lines
// crossing at a sine below 0.1 (under 6°) give no crossing to trust. A
// segment over more than 64 of the changes' grid cells a side (each at
// least size/800) asks every change instead of walking its cells.
inline constexpr double kChangeReachTolerances = 4.0;
inline constexpr double kChangeCrossingSine = 0.1;
inline constexpr std::int64_t kChangeCellsAsked = 64;
// Where the edge passes behind a line that touches it, the mesh's outline,
// within one tolerance of the line, leaves the edge s along from the touch
// point where s²/(2ρ) = tolerance: up to √(2·size·tolerance) for curves of
// radius ρ up to the view's size, the reach of a change towards the end of
// a touching line. That end lies on the exact edge, whose sampled points
// stray from it by up to one tolerance, and the end's own by one more.
inline constexpr double kChangeTouchReachSizeTolerances = 2.0;
inline constexpr double kChangeTouchAcrossTolerances = 2.0;

// A sampled curve turns by far less than 120° (a cosine of −0.5) from one
// segment to the next in the view, except where its tangent passes along
// the line of sight and its view turns back.
inline constexpr double kFoldTurn = -0.5;

// Depth slack of the occlusion test: the larger of size·2e-4 and ten meshing
// tolerances, so that an edge is never hidden by its own faces.
inline constexpr double kDepthSlackPerSize = 2e-4;
inline constexpr double kDepthSlackPerTolerance = 10.0;
// Squared view lengths below size²·1e-12 are degenerate.
inline constexpr double kTinySquaredPerSize2 = 1e-12;

// Welding the section outline: cells of size·1e-4, tolerance size·1e-6.
inline constexpr double kWeldCellPerSize = 1e-4;
inline constexpr double kWeldTolerancePerSize = 1e-6;
inline constexpr double kMinCell = 1e-9;
// Coincident lines: cells of size/800 (a hole's rings seen aslant fall in
// several of them, not all into one: at size/400 a cell beside the stacked
// rings of a plate of holes listed dozens of segments a question had to
// measure; much finer cells list long curves' segments in too many),
// tolerance size·3e-4.
inline constexpr double kCoverCellDivisor = 800.0;
inline constexpr double kCoverTolerancePerSize = 3e-4;
// A curved face outline keeps its points at least this many coverage
// tolerances apart in the view: a shorter segment after another lies
// within the tolerance of it and is taken as covered.
inline constexpr double kOutlineStepCoverTolerances = 2.0;
// A piece's end segment covered by the line it meets is drawn up to this
// many coverage tolerances long: a curve leaving a line tangentially stays
// within the tolerance of its end for about twice that (the 5 % overrun
// past a line's last segment adds up to a third of a tolerance more).
inline constexpr double kEndBitCoverTolerances = 4.0;
// Where a piece meets a line at a tangent, its end stays within the
// tolerance of that line for sqrt(2·ρ·tol) (ρ the radius of their relative
// curvature): up to sqrt(2·size/tol) = sqrt(2/3e-4) ≈ 82 tolerances for
// curves no tighter than the scene, drawn whole so the piece reaches the line.
inline constexpr double kTangentBitCoverTolerances = 82.0;
// There, the drawn part's end lying this share of the tolerance or more off
// every other line shows the piece meets one at a tangent: where the two
// coincide, it lies on that line within rounding.
inline constexpr double kTangentGapCoverShare = 0.25;
// A longer stretch (two curves that bend alike and touch) is drawn when its
// middle lies this share of the tolerance off every other line: the offset
// grows as the square of the way from where they touch, so the middle's is
// a quarter of the end's (at least kTangentGapCoverShare), halved for
// margin; where two lines coincide and then part, it lies on the other.
inline constexpr double kTangentMiddleCoverShare = kTangentGapCoverShare / 8.0;
// A run going on toward a curve that touches it keeps that way where its
// offset from the curve fell to this share of its start's: that offset
// falls as the square of the way left, so to a quarter by half the way;
// beside a copy of a line (noise of its meshing) it keeps about its size.
inline constexpr double kTangentApproachShare = 0.25;
// Simplification of section loops and of drawn curves.
inline constexpr double kLoopSimplifyPerSize = 2e-5;
inline constexpr double kCurveSimplifyPerSize = 5e-5;
// A line's end beside a simplified curve may come this share of the
// simplification tolerance farther from it than from the curve's own
// points (a few tenths of a micrometre at a sheet's sizes) before the
// curve keeps its points there.
inline constexpr double kEndOnCurveShare = 0.1;
// A vertex exactly on the section plane counts as behind it.
inline constexpr double kOnPlaneNudge = 1e-15;

// Degrees per radian, as the drawing code has always spelled it.
inline constexpr double kDegreesPerRadian = 57.29577951308232;
// A sweep of at least this many degrees is a full circle.
inline constexpr double kFullCircleDegrees = 359.9;
// Two arcs join when one starts within this many degrees of the other's end.
inline constexpr double kArcJoinDegrees = 0.05;

// Coincidence of centres and radii: max(size, 1)·1e-6.
inline constexpr double kCoincidencePerSize = 1e-6;
// A view length at most size·1e-9 is a point; ends within size·1e-6 close.
inline constexpr double kPointLengthPerSize = 1e-9;
inline constexpr double kClosedPerSize = 1e-6;

// Face outlines: probes sit three meshing tolerances beside their points.
inline constexpr double kProbeOffsetTolerances = 3.0;
inline constexpr double kFacingFloor = 1e-9;
inline constexpr double kEdgeOnFacing = 1e-6;
inline constexpr double kUsableNormal = 0.5;
// Lengths at most this are degenerate directions.
inline constexpr double kDegenerateLength = 1e-300;
// A ring face's corners lie on its torus within their chord tolerance; the
// fitted axis and tube add a little, so within two meshing tolerances.
inline constexpr double kTorusFitTolerances = 2.0;
// A torus seen with its axis within this cosine of square to the line of
// sight shows its tube's circles and the straight lines of its top and
// bottom circles. A ring face's axis is measured from its mesh (a cut
// ring's faces come out some 2e-9 off the true one, and their outlines
// were then drawn as curves); drawn square within 1e-6, the outline moves by at
// most (R + r)·1e-6, a millionth of the ring's size.
inline constexpr double kTorusAcrossSight = 1e-6;
// There, a run of fewer crossings on one branch between two others is
// taken for crossings beside a meeting of the branches, not a piece of its
// own.
inline constexpr std::size_t kTorusRunPoints = 3;
// Two ends of a ball's or ring's outlines on neighbouring faces are closed across
// the faces' boundary when they lie within this many of their faces'
// longest triangle sides: each stops short of it by less than one.
inline constexpr double kGapSides = 2.0;
// Two faces' balls or rings are one where their centres, radii (and axes)
// agree to this share of their size: the measurement fits each face's own.
inline constexpr double kSameSurfaceShare = 1e-6;
// Two faces' outlines ending beside each other run on from one into the
// other where the faces' normals there agree to this cosine (about 11°):
// the mesh's normals at a face's boundary lean into it by half a facet, a
// few degrees, where a crease parts them by far more.
inline constexpr double kOutlineTangentAgreement = 0.98;
// An outline chain without at least this much axial extent is no generator.
inline constexpr double kMinAxialExtent = 1e-9;
// A cylinder outline is replaced by a generator of this many segments.
inline constexpr int kGeneratorSegments = 64;

// Cylinders fitted to faces the measurement left without a kind: at least
// six vertices; facet normals at least 0.57° apart (a sine of 0.01), or the
// face is too flat to show an axis; Gauss–Newton steps until the axis turns
// and the axis point and radius move by at most 1e-13 (per radius), at most
// 50 steps; pivots below 1e-14 of the largest diagonal entry are singular.
inline constexpr std::size_t kFitMinVertices = 6;
inline constexpr double kFitMinTurnSine = 0.01;
inline constexpr double kFitSettled = 1e-13;
inline constexpr int kFitMaxSteps = 50;
inline constexpr double kFitPivotShare = 1e-14;

// Tangent edges on the outline: a face's boundary vertex lies on the edge
// it borders within its chord tolerance, and a fitted edge curve strays
// from its face's mesh by a little more, so within three meshing
// tolerances; the faces' vertices are matched to the edges in cells of
// size/200, at least four such reaches.
inline constexpr double kBorderTolerances = 3.0;
inline constexpr double kStationCellDivisor = 200.0;
// The two normals of a station on part of an edge's outline lie within 30°
// (a cosine of 0.866): a tangent edge's meshes part there by a facet or so.
inline constexpr double kTangentStationAgreement = 0.866;
// A face's neighbour of a vertex on a tangent edge tells how the face
// leaves the edge where its offset from the edge lies across the edge's
// tangent, within this cosine of square to it (60°); one past the edge's
// end lies along it.
inline constexpr double kAcrossEdgeShare = 0.5;

// An axis parallel to the section plane within this cosine.
inline constexpr double kParallelToPlane = 1e-12;

}  // namespace vantorel::core::drawing::projection
