#pragma once
// Exact orientation and in-circle signs for points of the parameter plane.
//
// Both predicates first evaluate their determinant in plain double arithmetic
// together with a bound on its rounding error; only when the value lies within
// that bound do they re-evaluate it exactly with floating-point expansions. The
// exact answer holds for every coordinate that is_supported_coordinate accepts:
// the range keeps every intermediate product away from overflow and underflow.
#include <cmath>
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

// The rounding bound of the orientation filter relative to its permanent:
// three rounding steps reach the sign, the second-order term as below.
inline constexpr double kOrientBound = (3.0 + 32.0 * 0x1p-53) * 0x1p-53;

// The orientation sign for points the filter below could not decide.
int orient2d_past_filter(PlanePoint a, PlanePoint b, PlanePoint c);

// The orientation filter alone, from the differences a - c and b - c as
// the plain evaluation rounds them: the sign of orient2d(a, b, c) when that
// evaluation decides it, 0 when it does not (then orient2d_past_filter
// answers). A walk that keeps the differences of a triangle's corners from
// its point takes each of them once instead of once per edge.
[[gnu::always_inline]] inline int orient2d_filtered_differences(double acx, double acy,
                                                                double bcx, double bcy) {
  const double left = acx * bcy;
  const double right = acy * bcx;
  const double det = left - right;
  const double bound = kOrientBound * (std::fabs(left) + std::fabs(right));
  // The bound is never negative: past it det has its sign.
  if (det > bound) return 1;
  if (-det > bound) return -1;
  return 0;
}

// The same filter on the coordinates of a, b, c.
[[gnu::always_inline]] inline int orient2d_filtered(double ax, double ay, double bx, double by,
                                                    double cx, double cy) {
  return orient2d_filtered_differences(ax - cx, ay - cy, bx - cx, by - cy);
}

// +1 when c lies to the left of the directed line a -> b (a, b, c turn
// counter-clockwise), -1 to the right, 0 when the three points are collinear.
// Inline for the triangulation's walks, as incircle below.
inline int orient2d(PlanePoint a, PlanePoint b, PlanePoint c) {
  if (const int sign = orient2d_filtered(a.x, a.y, b.x, b.y, c.x, c.y)) return sign;
  return orient2d_past_filter(a, b, c);
}

// The rounding bound of the in-circle filter relative to its permanent (the
// determinant with every term taken by magnitude): ten rounding steps reach
// the sign, the second-order term covers their products and the rounding of
// the permanent and of the bound itself.
inline constexpr double kIncircleBound = (10.0 + 256.0 * 0x1p-53) * 0x1p-53;

// The in-circle sign for points the filter below could not decide.
int incircle_past_filter(PlanePoint a, PlanePoint b, PlanePoint c, PlanePoint d);

// The in-circle filter alone, on the coordinates of a, b, c, d: the sign of
// incircle when the plain evaluation decides it, 0 when it does not (then
// incircle_past_filter answers).
[[gnu::always_inline]] inline int incircle_filtered(double ax, double ay, double bx, double by,
                                                    double cx, double cy, double dx, double dy) {
  const double adx = ax - dx;
  const double ady = ay - dy;
  const double bdx = bx - dx;
  const double bdy = by - dy;
  const double cdx = cx - dx;
  const double cdy = cy - dy;

  const double bdx_cdy = bdx * cdy;
  const double cdx_bdy = cdx * bdy;
  const double alift = adx * adx + ady * ady;
  const double cdx_ady = cdx * ady;
  const double adx_cdy = adx * cdy;
  const double blift = bdx * bdx + bdy * bdy;
  const double adx_bdy = adx * bdy;
  const double bdx_ady = bdx * ady;
  const double clift = cdx * cdx + cdy * cdy;

  const double det = alift * (bdx_cdy - cdx_bdy) + blift * (cdx_ady - adx_cdy) +
                     clift * (adx_bdy - bdx_ady);
  const double permanent = (std::fabs(bdx_cdy) + std::fabs(cdx_bdy)) * alift +
                           (std::fabs(cdx_ady) + std::fabs(adx_cdy)) * blift +
                           (std::fabs(adx_bdy) + std::fabs(bdx_ady)) * clift;
  const double bound = kIncircleBound * permanent;
  if (det > bound) return 1;
  if (-det > bound) return -1;
  return 0;
}

// For a, b, c in counter-clockwise order: +1 when d lies strictly inside their
// circumcircle, -1 strictly outside, 0 on it. The sign is reversed for a
// clockwise a, b, c; it is 0 whenever a, b, c are collinear and d is on the line.
// The filter lives here so that the triangulation's flip test, which asks it
// millions of times per face, takes it without a call.
inline int incircle(PlanePoint a, PlanePoint b, PlanePoint c, PlanePoint d) {
  if (const int sign = incircle_filtered(a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y)) return sign;
  return incircle_past_filter(a, b, c, d);
}

}  // namespace vantorel::kernel::meshing
