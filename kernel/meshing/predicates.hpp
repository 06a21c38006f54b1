#pragma once
// Exact orientation and in-circle signs for points of the parameter plane.
//
// Both predicates first evaluate their determinant in plain double arithmetic
// together with a bound on its rounding error; only when the value lies within
// that bound do they re-evaluate it exactly with floating-point expansions. The
// exact answer holds for every coordinate that is_supported_coordinate accepts:
// the range keeps every intermediate product away from overflow and underflow.
#include <cstdint>

namespace vantorel::kernel::meshing {

struct PlanePoint {
  double x = 0.0;
  double y = 0.0;
};

// Largest magnitude and smallest non-zero magnitude of a coordinate the exact
// predicates support (2^200 and 2^-200).
inline constexpr double kMaxCoordinateMagnitude = 0x1p200;
inline constexpr double kMinCoordinateMagnitude = 0x1p-200;

// True for 0 and for finite values whose magnitude lies in
// [kMinCoordinateMagnitude, kMaxCoordinateMagnitude].
bool is_supported_coordinate(double value);

// The point with every coordinate whose magnitude lies below
// kMinCoordinateMagnitude replaced by a zero of its sign, so that the exact
// predicates take it; every other coordinate (non-finite and too large ones
// included) unchanged. Such a coordinate lies far closer to 0 than any
// tolerance of the parameter plane, so the snap moves nothing a caller can
// see, where refusing it would lose the point.
PlanePoint snap_tiny_coordinates(PlanePoint p);

// +1 when c lies to the left of the directed line a -> b (a, b, c turn
// counter-clockwise), -1 to the right, 0 when the three points are collinear.
int orient2d(PlanePoint a, PlanePoint b, PlanePoint c);

// For a, b, c in counter-clockwise order: +1 when d lies strictly inside their
// circumcircle, -1 strictly outside, 0 on it. The sign is reversed for a
// clockwise a, b, c; it is 0 whenever a, b, c are collinear and d is on the line.
int incircle(PlanePoint a, PlanePoint b, PlanePoint c, PlanePoint d);

}  // namespace vantorel::kernel::meshing
