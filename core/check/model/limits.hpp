#pragma once
// Tolerances of the check model, each relative to what its comment names.
namespace vantorel::core::check::model_limits {

// Lengths at or below this (or not finite) are no usable direction.
inline constexpr double kMinLength = 1e-300;
// Face fit distance tolerance per mm of max(face diagonal, 5% of the body).
inline constexpr double kFaceFitRelative = 2e-5;
// Share of the body diagonal a small face's fit tolerance may grow to.
inline constexpr double kFaceFitBodyShare = 0.05;
// Normals of one analytic face agree within 3° (in radians).
inline constexpr double kFaceFitAngle = 0.05235987755982989;
// Edge fit tolerance per mm of max(polyline diagonal, 1).
inline constexpr double kEdgeFitRelative = 2e-5;
// First adjacency search radius per mm of (1 + body diagonal); widened ×30 twice.
inline constexpr double kAdjacencyRelative = 1e-5;
inline constexpr double kAdjacencyWiden = 30.0;
// Triangle normals closer than ~1.15° make a smooth edge.
inline constexpr double kSmoothDot = 0.9998;
// Summed side dots beyond ±0.04 decide concave or convex.
inline constexpr double kConvexitySum = 0.04;

}  // namespace vantorel::core::check::model_limits
