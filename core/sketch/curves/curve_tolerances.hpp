#pragma once
// Tolerances and limits of the sketch curves, path segments, regions and
// nesting. Lengths are sketch millimetres; "relative" values multiply a
// curve's size.
#include <cstddef>

namespace vantorel::core::sketch {

// Magnitudes below this are treated as zero before dividing by them.
inline constexpr double kTinyMagnitude = 1e-300;
// Parameter step of the finite-difference tangent fallback.
inline constexpr double kTangentStep = 1e-6;
// Floor of every tessellation tolerance (about a nanometre).
inline constexpr double kMinTessellationTolerance = 1e-9;
// Floor of a curve's size where tolerances are derived from it.
inline constexpr double kMinSize = 1e-9;
// Sampling tolerances relative to the size: length, bounding box, closest point.
inline constexpr double kLengthSampling = 1e-5;
inline constexpr double kBoxSampling = 0.001;
inline constexpr double kClosestSampling = 1e-4;
// Smallest angular step of arc and ellipse sampling (radians), and the most steps.
inline constexpr double kMinAngularStep = 0.001;
inline constexpr std::size_t kMaxAngularSteps = 4096;
// Smallest semi-axis used for an ellipse's curvature radius.
inline constexpr double kMinEllipseRadius = 1e-12;
// Adaptive Bézier sampling halves at most this many times past depth 0.
inline constexpr int kMaxSampleDepth = 17;
// Golden-section search for the closest parameter. Its ratio, written to 15
// digits, is the double next to base::kGoldenRatio; kept, so that closest
// parameters stay the ones sketches were made with.
inline constexpr double kClosestGoldenRatio = 0.618033988749895;
inline constexpr int kGoldenIterations = 80;
inline constexpr double kGoldenWidth = 1e-15;
// Sub-curve pieces of a chain narrower than this (in segment parameter) are dropped.
inline constexpr double kEmptyPieceWidth = 1e-14;

// ---- path segments
// Absolute lengths below which a piece or chord counts as empty (mm).
inline constexpr double kEmptyLength = 1e-12;
// Collinearity of three arc points: twice the signed triangle area.
inline constexpr double kCollinearArc = 1e-14;
// A tangent-to-end offset below 1e-12 · 1000 of |Δ| (1e-9 relative) is a straight line.
inline constexpr double kStraightTangentFactor = 1000.0;
inline constexpr int kMaxBiarcDepth = 24;
inline constexpr int kDeviationChecks = 7;
inline constexpr int kCubicDistanceSamples = 64;
// Fitting stops refining once its output holds this many pieces (about 40 MB):
// the depth cap alone would allow 2^25 pieces per interval, which a huge curve
// against the millimetre tolerance reaches.
inline constexpr std::size_t kMaxFittedPieces = std::size_t{1} << 20;

// ---- regions
// S is the diagonal of the box around a sketch's entities. Point tolerance:
// max(S, 1) times this; approximation tolerance: S times 2e-6, clamped.
inline constexpr double kPointTolerance = 1e-6;
inline constexpr double kApproxRelative = 2e-6;
inline constexpr double kApproxMin = 1e-5;
inline constexpr double kApproxMax = 5e-4;
// Split parameters are kept strictly inside (1e-9, 1 − 1e-9) and merged within 1e-9.
inline constexpr double kSplitMargin = 1e-9;
inline constexpr double kSplitUpper = 0.999999999;
// Projection parameters on a line or arc may overshoot by this much.
inline constexpr double kParamSlack = 1e-12;
// Probe step along an edge: a thousandth of the smaller of S and the shortest piece.
inline constexpr double kProbeFraction = 0.001;
inline constexpr double kMinProbe = 1e-9;
inline constexpr double kMaxProbe = 0.5;
// Loop polygons: points on a full circle, and per arc or cubic piece.
inline constexpr int kCirclePolygon = 64;
inline constexpr int kPiecePolygon = 24;
// A polygon's last point this close to its first is dropped (mm).
inline constexpr double kSamePoint = 1e-12;
// Two pieces of a loop cross only when the sine of their angle exceeds this:
// nearly parallel pieces (a tangent arc's chords beside its line) only touch.
inline constexpr double kCrossingDeterminant = 1e-9;

// Two curves that meet end to end fold back when they leave their joint in
// directions whose angle has a sine below this: a tangent relation held to
// the solver's accuracy, the second curve turned back along the first.
inline constexpr double kFoldBackSine = 1e-6;

// ---- nesting
// Nesting works in absolute sketch units: loops enclosing less area (mm²)
// are empty.
inline constexpr double kEmptyArea = 1e-12;
// A vertex this close to a boundary is neither inside nor outside it.
inline constexpr double kOnBoundary = 1e-6;

}  // namespace vantorel::core::sketch
