#pragma once
// Tolerances and limits of the sketch curves. Lengths are sketch millimetres;
// "relative" values multiply a curve's size.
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
// Golden-section search for the closest parameter.
inline constexpr double kGoldenRatio = 0.618033988749895;
inline constexpr int kGoldenIterations = 80;
inline constexpr double kGoldenWidth = 1e-15;
// Sub-curve pieces of a chain narrower than this (in segment parameter) are dropped.
inline constexpr double kEmptyPieceWidth = 1e-14;

}  // namespace vantorel::core::sketch
