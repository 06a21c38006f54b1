#pragma once
// Tolerances of the selectors and plane frames. Lengths are millimetres on
// bodies of ordinary part size; directions are unit vectors, so the
// alignment limits are cosines.
namespace vantorel::core::regen {

// A face or edge lies on a side of the bounding box when every one of its
// points is this close to that side: coarser than the kernel's tessellation
// error, finer than any wall a person models.
inline constexpr double kBoundsSideTolerance = 0.01;
// Radius match of a `radius` filter; a `diameter` filter halves it, so that
// both hold the diameter to the same 0.01 mm.
inline constexpr double kRadiusTolerance = 0.01;
inline constexpr double kDiameterRadiusTolerance = 0.005;
// A unit direction is along a world axis (or a normal along a signed axis)
// when its cosine with it exceeds this: about 0.08° of slack.
inline constexpr double kAxisAlignmentCosine = 0.999999;
// A vector shorter than this (or not finite) has no direction.
inline constexpr double kMinDirectionLength = 1e-12;
// Normals of world-axis seeds: a normal this close to the x axis takes the
// y axis as the seed of its frame's x direction.
inline constexpr double kNormalNearXAxis = 0.99;
// Coplanar faces: normals agree to this cosine, and distances to the plane
// are held to kCoplanarRelative of the faces' extent from the origin (at
// least 1 mm), loop points and shared corners to ten times that.
inline constexpr double kCoplanarNormalCosine = 0.999999999;
inline constexpr double kCoplanarRelative = 1e-6;
inline constexpr double kCoplanarPointFactor = 10.0;

}  // namespace vantorel::core::regen
