#pragma once
// Rolling-ball primitives of constant-radius fillets between two rational
// surfaces: the ball's position in a cross-section of the spine, the gap
// between an approximate ball and the surface where a fillet must end, and
// the crossing of an iso-parameter curve with another surface. Failure is
// an empty or not-found result, never a stop; no surface is changed.
//
// The gap functions are called many times in a row by root searches; their
// context records keep the last (u, v) found on each surface they project
// onto, and the next search on that surface starts there.
#include <optional>

#include "kernel/fillet/geometry/fillet_curve.hpp"

namespace vantorel::kernel::fillet {

struct BallContact {
  Point3 ball_center;
  Point3 point0;  // contact point on the first surface
  Point2 uv0;
  Point3 point1;  // contact point on the second surface
  Point2 uv1;
  // The point of the ball's sphere on the ray from the centre to the spine
  // point: c + r·(P − c)/|P − c|.
  Point3 toward_point;
};

// The ball of radius r touching surfaces a and b in the plane through the
// spine point p normal to n_a × n_b. The side is the sign of (n_a × n_b)·t
// (t the spine tangent), inverted by `flip`. Start parameters of p on each
// surface from the grid presearch and 50 Newton trials, else the point
// inversion with 10 trials; then at most 100 rounds that solve the centre
// and move each contact point one Gauss–Newton step towards its target,
// until every coordinate of both contact points is within 1e-6 of its
// target. Parallel normals, a failed search and an exhausted budget give
// nothing.
std::optional<BallContact> rolling_ball_contact(const Point3& p, const Vector3& t,
                                                const NurbsSurface& a, const NurbsSurface& b,
                                                double r, bool flip);

// The ball of signed radius ρ (the sign as in the rows above: a contact is
// c + ρ·n) touching a and b with its centre in the plane through o normal
// to w. Started from the point `start` moved into the plane and from the
// contact parameters uv_a and uv_b, each round takes the feet of the centre
// on a and b (100 trials each, from the last feet) and solves the rows with
// w·c = w·o for the third, until each foot lies within 1e-6 of its target
// (at most 100 rounds): a Newton step on the two distances, which converges
// where stepping the contacts towards their targets crawls (a ball nearly
// as wide as a bore it touches). Where the planes of the sections fold
// back along the spine (the ball rolls on while the spine point stands
// still), this places the balls the spine points cannot. Nothing where w is
// square to the edge's direction, a search fails or the budget runs out.
std::optional<BallContact> rolling_ball_in_plane(const Point3& o, const Vector3& w,
                                                 const NurbsSurface& a, const NurbsSurface& b,
                                                 double rho, const Point3& start, Point2 uv_a,
                                                 Point2 uv_b);

struct EndGap {
  Point2 uv;      // foot on the end surface
  Point3 center;  // the approximate ball centre Q
  Point3 foot;    // F, the end surface's point at uv
  double gap;     // (Q − F)·n_C − r: zero where the ball touches the end surface
};

// The curve and surfaces are referenced, not copied: they must outlive the
// context.
struct EndGapContext {
  const FilletCurve& spine;
  const NurbsSurface& a;
  const NurbsSurface& b;
  Vector3 d1;  // orients the bisector n_a + n_b
  double radius;
  const NurbsSurface& end_surface;
  Point2 end_start;  // the start on the end surface while none is cached
  Vector3 d2;        // orients the end surface's normal
  // Last (u, v) found on a, b and the end surface.
  std::optional<Point2> a_start{}, b_start{}, end_cached{};
};

// At spine parameter x: Q = P + r·b/|b| with b the bisector of the unit
// normals at the feet of the spine point P on a and b (100 trials each),
// turned to agree with d1; then the foot of Q on the end surface. Nothing
// when a search fails or |b|² < 1e-12.
std::optional<EndGap> rolling_ball_end_gap(EndGapContext& context, double x);

struct IsoGapContext {
  const NurbsSurface& x;  // carries the iso-parameter curve u = const
  double u;
  const NurbsSurface& y;            // the surface it crosses
  std::optional<Point2> y_start{};  // last (u, v) found on y
};

// The signed distance of X(u, v) from Y's tangent plane at its foot on Y.
std::optional<double> iso_curve_gap(IsoGapContext& context, double v);

struct IsoCrossing {
  bool found;
  double v;
};

// The v at which X(u, ·) crosses Y, by at most 64 secant steps from v_start
// and v_start + 0.001·(v range of X); found when a gap falls below 1e-9, or
// below 1e-6 after the last step. Iterates are not clamped to X's range.
IsoCrossing iso_curve_crossing(IsoGapContext& context, double v_start);

}  // namespace vantorel::kernel::fillet
