#pragma once
// Tolerances and limits of feature recognition, each with what it is
// relative to.
#include <cstddef>

namespace vantorel::core::check {

// Linear tolerance: a millionth of the model's diagonal (what its floating
// point coordinates resolve) plus 0.1 µm (what a modelled length resolves).
inline constexpr double kModelSizeTolerance = 1e-6;
inline constexpr double kAbsoluteTolerance = 1e-4;

// Two cylinder faces share an axis when their directions' cosine exceeds
// this (about 0.8° apart).
inline constexpr double kCoaxialCosine = 0.9999;
// A cylinder group is a hole or a boss when its boundary covers at least
// this much of the turn; a half-round groove or a quarter-round blend does not.
inline constexpr double kMinimumCoverageDegrees = 270.0;
// Inside faces lie within the radius grown by a thousandth (facetting of
// the boundary samples) plus the linear tolerance.
inline constexpr double kInsideRadiusFactor = 1.001;
// Boundary points this close (squared, mm²) to the axis have no angle.
inline constexpr double kOnAxisSquared = 1e-18;
// Below this length a frame vector is degenerate.
inline constexpr double kDegenerateFrameLength = 1e-300;

// Neighbour normals closer than this (radians) give no blend radius: the
// rails would be parallel and the radius unbounded.
inline constexpr double kMinimumBlendAngle = 0.001;
// Strips of one fillet chain differ in radius by less than this (mm).
inline constexpr double kChainRadiusTolerance = 0.001;

// Chamfer tests: the bevel's two angles agree within one degree, lie in
// 10–80 degrees, and add up to the neighbours' angle within two degrees.
inline constexpr double kChamferAngleAgreement = 0.017453292519943295;
inline constexpr double kChamferMinimumDegrees = 10.0;
inline constexpr double kChamferMaximumDegrees = 80.0;
inline constexpr double kChamferAngleSum = 0.03490658503988659;

// A recognized hole belongs to a hole feature or thread whose axis is
// parallel to within this cosine (about 0.08°) and whose axis line and
// diameter it meets within this fraction of its diameter (at least 1 mm).
inline constexpr double kLinkAxisCosine = 0.999999;
inline constexpr double kLinkToleranceFactor = 0.001;

// Planar faces listed per body; the rest are counted.
inline constexpr std::size_t kReportedPlaneLimit = 100;

}  // namespace vantorel::core::check
