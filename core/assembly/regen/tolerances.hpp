#pragma once
// Tolerances and limits of assembly regeneration. Lengths are millimetres.
#include <cstddef>

namespace vantorel::core::assembly::regen {

// Selected faces or edges describe one element when they agree within this
// share of the body size s = max(box diagonal, 1), and never closer than
// the floor: exact geometry agrees to rounding, a tessellation to its chord.
inline constexpr double kExactMergeShare = 1e-6;
inline constexpr double kExactMergeFloor = 1e-6;
inline constexpr double kMeshMergeShare = 2e-4;
inline constexpr double kMeshMergeFloor = 1e-4;

// A point picked on a face in the window lies on the face's display mesh,
// off the exact surface by the mesh's chord; farther than this share of the
// body size s, and this floor, it no longer lies on the face it selects.
inline constexpr double kPickOffFaceShare = 1e-2;
inline constexpr double kPickOffFaceFloor = 0.1;

// The model size when no component has a box, and the least one: a scale
// of 1 mm keeps tolerances meaningful for tiny assemblies.
inline constexpr double kEmptyAssemblyScale = 100.0;
inline constexpr double kMinAssemblyScale = 1.0;

// A solved pose that differs from the starting one by less than this (mm:
// translation, and rotation entries times the scale) did not move, so the
// document keeps its transform verbatim.
inline constexpr double kMovedThreshold = 1e-12;

// Written transforms keep ten decimals (v·1e10 rounded, then divided).
inline constexpr double kTransformDecimals = 1e10;

// An angle below this (rad) has cos 1 and sin the angle itself.
inline constexpr double kTinyAngle = 1e-14;

// A quaternion no longer than this has no rotation to give.
inline constexpr double kMinQuaternionLength = 1e-12;

// Euler angles: |sin ry| at or above this is gimbal lock (rx taken as 0).
inline constexpr double kGimbalLock = 0.999999999999;

}  // namespace vantorel::core::assembly::regen
